// What the browser pages show: `ViewData`, the one record every template
// receives, and the pure steps that fill it (history filter and search,
// choice of the receive key, the public-key export, the multisig form's key
// parsing, short texts and page times). Amounts and shortened hashes are
// turned into text when the record is rendered (templates.cpp), so the
// templates need no functions of their own.
//
// Plain values and pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/timeutil.h"
#include "chain/records.h"
#include "service/overview.h"
#include "service/records.h"

namespace vlt::web {

struct ViewData {
  std::string Title;
  Timestamp Now;
  service::Overview Overview;
  std::string Notice;  // green banner
  std::string Error;   // red banner
  std::vector<chain::HistoryEntry> DisplayedHistory;
  std::string HistoryFilter = "all";
  std::string HistorySearch;
  std::int64_t HistoryCount = 0;
  std::optional<service::KeySummary> SelectedKey;
  std::string ReceiveURI;
  std::string PubKeysExport;
  std::optional<service::MultiSigPreviewResult> MultiSigPreview;
  std::string MultiSigPubKeys;
  std::int64_t MultiSigRequired = 3;
  std::optional<chain::TransactionDetail> Transaction;
  // The sign-in page's return path, and whether pages offer to sign out
  // (a token is configured).
  std::string SignInNext;
  bool SignOut = false;
};

// The query values of the home page that shape what it shows.
struct HomeQuery {
  std::string History;  // filter, as given
  std::string Search;   // "q"
  std::string Receive;  // address for the receive panel
};

// The home page's record for an overview: title, time, history filtered and
// searched, receive key and URI, public-key export, multisig defaults.
ViewData homeView(service::Overview overview, const HomeQuery& query, Timestamp now);

// "pending", "coinbase", "incoming" or "outgoing" (after trimming and
// lower-casing), anything else "all".
std::string normalizeHistoryFilter(std::string_view value);
// The entries the filter allows whose hash or one of whose addresses
// contains the trimmed, lower-cased search text; order kept.
std::vector<chain::HistoryEntry> filterHistory(
    const std::optional<std::vector<chain::HistoryEntry>>& history, std::string_view filter,
    std::string_view search);

// The key whose address equals `receive`, else the first key of the
// summary; none when the wallet has no keys.
std::optional<service::KeySummary> chooseReceiveKey(const service::WalletSummary& wallet,
                                                    std::string_view receive);
// One "label address pubkey\n" line per key of the summary, label trimmed.
std::string pubKeysExport(const service::WalletSummary& wallet);

// The multisig form: "required" as a decimal integer, else 3; from the key
// text every blank-separated word that starts with "02", "03" or "04", line
// by line, so pasted export lines contribute only their keys.
std::int64_t parseMultiSigRequired(std::string_view value);
std::vector<std::string> parseMultiSigPubKeys(std::string_view text);

// A text longer than 16 bytes as its first 8 bytes, "..." and its last 8.
std::string shortText(std::string_view text);

// "2026-03-14 09:15:02" in UTC.
std::string formatPageTime(Timestamp t);

}  // namespace vlt::web
