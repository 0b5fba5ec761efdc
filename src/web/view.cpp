/*
 * Turns a wallet overview and the raw query values of a request into the record the page templates
 * receive, and reads the fields of the multisig form. homeView drives the first part: it moves the
 * overview into the record, then derives the shown history, the receive key and the export from
 * that stored copy. The form parsers and the text formatters stand alone. Unusable input falls
 * back to a default or is dropped instead of being reported as an error.
 */
#include "web/view.h"

#include <fmt/format.h>

#include <charconv>
#include <ctime>

#include "base/text.h"

namespace vlt::web {
namespace {

// Splits at runs of Unicode blank characters, as word splitting does.
std::vector<std::string_view> Fields(std::string_view text) {
  // The words are views into `text`, so they are valid only as long as its storage is.
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  std::size_t i = 0;
  while (i < text.size()) {
    DecodedRune r = DecodeRune(text.substr(i));
    // A character is blank when trimming it leaves nothing, so this function and TrimSpace agree
    // on what a blank is. Bytes that do not decode count as part of a word.
    bool blank = r.valid && TrimSpace(text.substr(i, r.size)).empty();
    if (blank && start != std::string_view::npos) {
      words.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!blank && start == std::string_view::npos) {
      start = i;
    }
    i += r.size;
  }
  // A word that runs to the end has no blank after it to close it.
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

}  // namespace

std::string normalizeHistoryFilter(std::string_view value) {
  std::string filter = AsciiLower(TrimSpace(value));
  if (filter == "pending" || filter == "coinbase" || filter == "incoming" || filter == "outgoing") {
    return filter;
  }
  return "all";
}

std::vector<chain::HistoryEntry> filterHistory(
    const std::optional<std::vector<chain::HistoryEntry>>& history, std::string_view filter,
    std::string_view search) {
  std::vector<chain::HistoryEntry> shown;
  if (!history) return shown;
  const std::string needle = AsciiLower(TrimSpace(search));
  for (const chain::HistoryEntry& entry : *history) {
    // `filter` is compared exactly, so it must come from normalizeHistoryFilter; an unknown value
    // lets everything through. An entry with Net 0 is neither incoming nor outgoing.
    bool allowed = filter == "pending"    ? entry.Pending
                   : filter == "coinbase" ? entry.Coinbase
                   : filter == "incoming" ? entry.Net > 0
                   : filter == "outgoing" ? entry.Net < 0
                                          : true;
    if (!allowed) continue;
    if (!needle.empty()) {
      bool found = AsciiLower(entry.TxHash).find(needle) != std::string::npos;
      for (const std::string& address : entry.Addresses) {
        found = found || AsciiLower(address).find(needle) != std::string::npos;
      }
      if (!found) continue;
    }
    shown.push_back(entry);
  }
  return shown;
}

std::optional<service::KeySummary> chooseReceiveKey(const service::WalletSummary& wallet,
                                                    std::string_view receive) {
  if (!wallet.Keys || wallet.Keys->empty()) return std::nullopt;
  if (!receive.empty()) {
    for (const service::KeySummary& key : *wallet.Keys) {
      if (key.Address == receive) return key;
    }
  }
  return wallet.Keys->front();
}

std::string pubKeysExport(const service::WalletSummary& wallet) {
  std::string out;
  if (!wallet.Keys) return out;
  for (const service::KeySummary& key : *wallet.Keys) {
    out += fmt::format("{} {} {}\n", TrimSpace(key.Label), key.Address, key.PubKeyHex);
  }
  return out;
}

ViewData homeView(service::Overview overview, const HomeQuery& query, Timestamp now) {
  ViewData view;
  view.Title = "VLT Wallet";
  view.Now = now;
  view.Overview = std::move(overview);
  view.HistoryFilter = normalizeHistoryFilter(query.History);
  view.HistorySearch = std::string(TrimSpace(query.Search));
  // `overview` has been moved from, so this step and those below must read view.Overview.
  view.DisplayedHistory =
      filterHistory(view.Overview.History, view.HistoryFilter, view.HistorySearch);
  view.HistoryCount = static_cast<std::int64_t>(view.DisplayedHistory.size());
  view.SelectedKey = chooseReceiveKey(view.Overview.Wallet, TrimSpace(query.Receive));
  if (view.SelectedKey) {
    view.ReceiveURI = "veltrium:" + std::string(TrimSpace(view.SelectedKey->Address));
  }
  view.PubKeysExport = pubKeysExport(view.Overview.Wallet);
  return view;
}

std::int64_t parseMultiSigRequired(std::string_view value) {
  value = TrimSpace(value);
  std::string_view digits = value;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // from_chars does not take a leading "+", hence its removal above; the last test then refuses
  // "+-5", which would otherwise read as -5. "2x" fails because input is left over, and an
  // overflowing number through `ec`. Zero and negative numbers are returned as they are.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
      (value.front() == '+' && digits.front() == '-')) {
    return 3;
  }
  return n;
}

std::vector<std::string> parseMultiSigPubKeys(std::string_view text) {
  std::vector<std::string> keys;
  text = TrimSpace(text);
  while (!text.empty()) {
    auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (std::string_view word : Fields(TrimSpace(line))) {
      // Only the prefix is tested, not length or hex digits. Order and duplicates are kept.
      if (word.starts_with("02") || word.starts_with("03") || word.starts_with("04")) {
        keys.emplace_back(word);
      }
    }
  }
  return keys;
}

std::string shortText(std::string_view text) {
  // The shortened form takes 19 bytes, so a 64-digit hash shrinks to 19 while a 16-byte text stays
  // whole. The cut counts bytes, not characters.
  if (text.size() <= 16) return std::string(text);
  return fmt::format("{}...{}", text.substr(0, 8), text.substr(text.size() - 8));
}

std::string formatPageTime(Timestamp t) {
  std::time_t seconds = static_cast<std::time_t>(t.unix_seconds);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  // tm_year counts from 1900 and tm_mon from 0.
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace vlt::web
