// Loading and checking the templates, and turning a ViewData into the
// values they show. The only translation unit that includes mstch.
#include "web/templates.h"

#include <fmt/format.h>

#include <mstch/mstch.hpp>
#include <string>
#include <vector>

#include "base/node_url.h"
#include "base/text.h"
#include "wallet/amount.h"
#include "web/assets.h"
#include "web/urls.h"

namespace vlt::web {
namespace {

// Load strips both from an embedded path to get the template name: "templates/home.mustache"
// becomes "home".
constexpr std::string_view kTemplateDir = "templates/";
constexpr std::string_view kTemplateExtension = ".mustache";

// Every tag must be an escaped variable, a section, an inverted section, a
// section end, a partial or a comment; sections must nest properly.
Status CheckTemplate(const std::string& name, const std::string& text,
                     const std::map<std::string, std::string>& sources) {
  auto fail = [&](std::string_view why) { return Fail(fmt::format("template {}: {}", name, why)); };
  std::vector<std::string> open;
  std::size_t pos = 0;
  while ((pos = text.find("{{", pos)) != std::string::npos) {
    std::size_t end = text.find("}}", pos + 2);
    if (end == std::string::npos) return fail("unclosed tag");
    std::string_view tag = std::string_view(text).substr(pos + 2, end - pos - 2);
    // The search resumes after the closing braces. A triple-brace tag such as {{{x}}} has been cut
    // to "{x" by now, so its first character is the brace that the switch refuses.
    pos = end + 2;
    if (tag.empty()) return fail("empty tag");
    char kind = tag.front();
    // The name without its kind character. For a plain variable this cuts off the first letter,
    // which is why the default case looks at the whole tag instead.
    std::string key(TrimSpace(tag.substr(1)));
    switch (kind) {
      case '#':
      case '^':
        open.push_back(key);
        break;
      case '/':
        // Only the innermost section may end: in {{#a}}{{#b}}{{/a}} the top of the stack is "b",
        // so the end of "a" is refused. The empty test comes first because back() on an empty
        // vector is undefined.
        if (open.empty() || open.back() != key) {
          return fail(fmt::format("section end {} does not match", Quote(key)));
        }
        open.pop_back();
        break;
      case '>':
        // Render hands mstch the same map for its partials, so a name found here is also found
        // there.
        if (!sources.contains(key)) return fail(fmt::format("unknown partial {}", Quote(key)));
        break;
      case '!':
        break;
      case '{':
      case '&':
        return fail("unescaped values are not allowed");
      case '=':
        return fail("delimiter changes are not allowed");
      default:
        if (TrimSpace(tag).empty()) return fail("empty tag");
    }
  }
  if (!open.empty()) return fail(fmt::format("unclosed section {}", Quote(open.back())));
  return Ok();
}

std::string Atoms(std::int64_t atoms) { return wallet::FormatVLT(atoms); }
std::string YesNo(bool value) { return value ? "Yes" : "No"; }
// Names the sign of a net amount: 5 gives "pos", -5 gives "neg" and 0 gives an empty string.
std::string SignClass(std::int64_t net) { return net > 0 ? "pos" : net < 0 ? "neg" : ""; }

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

// Converts a list, in its own order, into the array that a mustache section repeats over; an empty
// list gives an empty array, which renders nothing.
template <class T, class F>
mstch::array MapList(const std::vector<T>& items, F&& convert) {
  mstch::array out;
  out.reserve(items.size());
  for (const T& item : items) out.push_back(convert(item));
  return out;
}

// mstch holds numbers as int or double, so heights and counts are turned into text here and the
// page shows their exact decimal digits.
mstch::map NodeValues(const service::NodeStatus& node) {
  return {{"online", node.Online},
          {"endpoint", node.Endpoint},
          {"network", node.Network},
          {"best_height", std::to_string(node.BestHeight)},
          {"best_hash", node.BestHash},
          {"peer_count", std::to_string(node.PeerCount)},
          {"mempool_size", std::to_string(node.MempoolSize)},
          {"error", node.Error}};
}

mstch::map KeyValues(const service::KeySummary& key) {
  return {{"label", key.Label},
          {"label_or_unnamed", key.Label.empty() ? std::string("Unnamed key") : key.Label},
          {"address", key.Address},
          {"pubkey_hex", key.PubKeyHex},
          {"created_at", formatPageTime(key.CreatedAt)}};
}

mstch::map WalletValues(const service::WalletSummary& wallet) {
  // Keys and Backups may be absent. These empty lists live as long as the program, so the
  // references below have something valid to bind to and an absent list renders like an empty one.
  static const std::vector<service::KeySummary> kNoKeys;
  static const std::vector<service::BackupInfo> kNoBackups;
  const auto& keys = wallet.Keys ? *wallet.Keys : kNoKeys;
  const auto& backups = wallet.Backups ? *wallet.Backups : kNoBackups;
  // The has_ flags stand beside the lists because a mustache section over a list repeats its
  // content per item, while a plain boolean shows it once. key_count comes from the summary's own
  // field, so it can be non-zero while has_keys is false; backup_count is the size of the list.
  return {
      {"exists", wallet.Exists},
      {"path", wallet.Path},
      {"backup_dir", wallet.BackupDir},
      {"network", wallet.Network},
      {"encrypted", wallet.Encrypted},
      {"created_at", formatPageTime(wallet.CreatedAt) + " UTC"},
      {"key_count", std::to_string(wallet.KeyCount)},
      {"address_hint", wallet.AddressHint},
      {"has_keys", !keys.empty()},
      {"keys", MapList(keys, KeyValues)},
      {"has_backups", !backups.empty()},
      {"backup_count", std::to_string(backups.size())},
      {"backups", MapList(backups,
                          [](const service::BackupInfo& b) {
                            // href_name is escaped for use inside a URL, so "a b" becomes "a%20b".
                            // The HTML escaping done later by Render does not replace this step.
                            return mstch::map{{"name", b.Name},
                                              {"href_name", PathEscape(b.Name)},
                                              {"created_at", formatPageTime(b.CreatedAt) + " UTC"},
                                              {"size_bytes", std::to_string(b.SizeBytes)}};
                          })},
  };
}

mstch::map BalanceValues(const chain::Balance& balance) {
  static const std::vector<chain::UTXO> kNone;
  const auto& utxos = balance.UTXOs ? *balance.UTXOs : kNone;
  return {
      {"total", Atoms(balance.Total)},
      {"spendable", Atoms(balance.Spendable)},
      {"immature", Atoms(balance.Immature)},
      {"pending", Atoms(balance.Pending)},
      {"has_utxos", !utxos.empty()},
      {"utxos", MapList(utxos,
                        [](const chain::UTXO& u) {
                          // Pending is tested before Mature, so an output with both flags set
                          // shows as "Pending". The literals are wrapped in std::string because a
                          // bare character pointer could convert to the bool that an mstch value
                          // can also hold.
                          return mstch::map{{"address", u.Address},
                                            {"tx_hash", u.TxHash},
                                            {"short_hash", shortText(u.TxHash)},
                                            {"vout", std::to_string(u.Vout)},
                                            {"value", Atoms(u.Value)},
                                            {"height", std::to_string(u.Height)},
                                            {"status", std::string(u.Pending  ? "Pending"
                                                                   : u.Mature ? "Spendable"
                                                                              : "Immature")}};
                        })},
  };
}

mstch::map UpstreamValues(const service::UpstreamSettings& upstream) {
  static const std::vector<service::UpstreamProfile> kNone;
  const auto& profiles = upstream.Profiles ? *upstream.Profiles : kNone;
  // Profiles are marked by comparing ids, not URLs, so two profiles with the same URL are told
  // apart. An ActiveID that matches no profile leaves them all unmarked.
  const std::string active = upstream.ActiveID;
  return {{"active_url", upstream.ActiveURL},
          {"config_path", upstream.ConfigPath},
          {"profiles", MapList(profiles, [&](const service::UpstreamProfile& p) {
             return mstch::map{
                 {"id", p.ID}, {"name", p.Name}, {"url", p.URL}, {"active", p.ID == active}};
           })}};
}

// The options keep the order of the table, and a filter that is not in it leaves them all
// unselected.
mstch::array HistoryFilterOptions(const std::string& selected) {
  static const std::pair<const char*, const char*> kOptions[] = {
      {"all", "All transactions"}, {"incoming", "Incoming"}, {"outgoing", "Outgoing"},
      {"pending", "Pending"},      {"coinbase", "Coinbase"},
  };
  mstch::array out;
  for (const auto& [value, label] : kOptions) {
    out.push_back(mstch::map{{"value", std::string(value)},
                             {"label", std::string(label)},
                             {"selected", selected == value}});
  }
  return out;
}

mstch::map TransactionValues(const chain::TransactionDetail& tx) {
  return {
      {"tx_hash", tx.TxHash},
      {"short_hash", shortText(tx.TxHash)},
      {"status", std::string(tx.Pending ? "Pending" : "Confirmed")},
      {"confirmations", std::to_string(tx.Confirmations)},
      {"height", std::to_string(tx.Height)},
      {"received", Atoms(tx.Received)},
      {"sent", Atoms(tx.Sent)},
      {"net", Atoms(tx.Net)},
      {"net_class", SignClass(tx.Net)},
      {"coinbase", YesNo(tx.Coinbase)},
      {"addresses", Join(tx.Addresses)},
      {"has_inputs", !tx.Inputs.empty()},
      {"inputs", MapList(tx.Inputs,
                         [](const chain::TxInputDetail& in) {
                           return mstch::map{{"prev_tx_hash", in.PrevTxHash},
                                             {"short_prev_hash", shortText(in.PrevTxHash)},
                                             {"prev_vout", std::to_string(in.PrevVout)},
                                             {"address", in.Address},
                                             {"value", Atoms(in.Value)},
                                             {"wallet_owned", YesNo(in.WalletOwned)}};
                         })},
      {"has_outputs", !tx.Outputs.empty()},
      {"outputs", MapList(tx.Outputs,
                          [](const chain::TxOutputDetail& out) {
                            return mstch::map{
                                {"index", std::to_string(out.Index)},
                                {"address", out.Address},
                                {"value", Atoms(out.Value)},
                                {"wallet_owned", YesNo(out.WalletOwned)},
                                {"spent", std::string(out.Spent ? "Spent" : "Unspent")}};
                          })},
  };
}

// Builds the complete value tree for one rendering. The page name decides only nav_base; the other
// values depend on the view alone. Optional parts are added at the end, and a key that is not
// added makes a mustache section on it render nothing.
mstch::map ViewValues(std::string_view page, const ViewData& view) {
  const service::Overview& ov = view.Overview;
  const service::WalletSummary& wallet = ov.Wallet;
  // The first listed key wins; the hint is the fallback for an absent or empty list, and front()
  // is reached only after both tests pass.
  std::string primary =
      wallet.Keys && !wallet.Keys->empty() ? wallet.Keys->front().Address : wallet.AddressHint;
  // Several values carry their own fallback, so templates need no logic for it: node_warning is
  // empty unless IsPlainHTTPToOtherHost holds for the node URL, brand_network is "wallet" until a
  // wallet with a network exists, and node_network reads "offline" whenever the node is not
  // online. history_count comes from the view, not from the size of the displayed list, so it can
  // differ from the number of rows.
  mstch::map root{
      {"title", view.Title},
      {"now", formatPageTime(view.Now) + " UTC"},
      {"notice", view.Notice},
      {"error", view.Error},
      {"nav_base", std::string(page == "home" ? "" : "/")},
      {"rpc_url", ov.RPCURL},
      {"node_warning",
       IsPlainHTTPToOtherHost(ov.RPCURL) ? PlainHTTPNodeWarning(ov.RPCURL) : std::string()},
      {"brand_network",
       wallet.Exists && !wallet.Network.empty() ? wallet.Network : std::string("wallet")},
      {"node", NodeValues(ov.Node)},
      {"node_network", ov.Node.Online ? ov.Node.Network : std::string("offline")},
      {"wallet", WalletValues(wallet)},
      {"primary_address", primary},
      {"balance", BalanceValues(ov.Balance)},
      {"upstream", UpstreamValues(ov.Upstream)},
      {"select_button", std::string(wallet.Exists ? "Switch Endpoint" : "Use This Endpoint")},
      {"has_history", !view.DisplayedHistory.empty()},
      {"history", MapList(view.DisplayedHistory,
                          [](const chain::HistoryEntry& h) {
                            return mstch::map{
                                {"tx_hash", h.TxHash},
                                {"short_hash", shortText(h.TxHash)},
                                {"height", std::to_string(h.Height)},
                                {"status", std::string(h.Pending ? "Pending" : "Confirmed")},
                                {"received", Atoms(h.Received)},
                                {"sent", Atoms(h.Sent)},
                                {"net", Atoms(h.Net)},
                                {"net_class", SignClass(h.Net)},
                                {"addresses", Join(h.Addresses)}};
                          })},
      {"history_filters", HistoryFilterOptions(view.HistoryFilter)},
      {"history_search", view.HistorySearch},
      {"history_count", std::to_string(view.HistoryCount)},
      {"receive_uri", view.ReceiveURI},
      {"pubkeys_export", view.PubKeysExport},
      {"multisig_pubkeys", view.MultiSigPubKeys},
      {"multisig_required", std::to_string(view.MultiSigRequired)},
      {"sign_in_next", view.SignInNext},
      {"sign_out", view.SignOut},
  };
  // Left out when no key is selected. An empty label reads "default" here, not "Unnamed key" as in
  // the key list.
  if (view.SelectedKey) {
    const service::KeySummary& key = *view.SelectedKey;
    // The address is trimmed and path-escaped because it becomes part of the QR image URL, where a
    // stray space or "?" would change the path.
    root["selected_key"] = mstch::map{
        {"address", key.Address},
        {"label_or_default", key.Label.empty() ? std::string("default") : key.Label},
        {"receive_uri", view.ReceiveURI},
        {"qr_url", "/receive/qr/" + PathEscape(std::string(TrimSpace(key.Address))) + "?size=240"}};
  }
  if (view.MultiSigPreview) {
    const service::MultiSigPreviewResult& p = *view.MultiSigPreview;
    root["multisig_preview"] = mstch::map{{"address", p.Address},
                                          {"required", std::to_string(p.Required)},
                                          {"participants", std::to_string(p.Participants)},
                                          {"script_hash", p.ScriptHash},
                                          {"redeem_script", p.RedeemScript},
                                          {"p2sh_script", p.P2SHScript}};
  }
  if (view.Transaction) root["tx"] = TransactionValues(*view.Transaction);
  return root;
}

}  // namespace

Result<Templates> Templates::FromSources(std::map<std::string, std::string> sources) {
  // Each template is checked against the whole map, so a partial may name a template that sorts
  // later. The checks must finish before the move below, which takes away the map they read. The
  // first failure in name order is returned.
  for (const auto& [name, text] : sources) {
    if (Status ok = CheckTemplate(name, text, sources); !ok) return Fail(ok.error());
  }
  Templates templates;
  templates.sources_ = std::move(sources);
  return templates;
}

Result<Templates> Templates::Load() {
  std::map<std::string, std::string> sources;
  for (const EmbeddedFile& file : EmbeddedFiles()) {
    // The prefix has no dot and the suffix starts with one, so the two cannot overlap in a path
    // and cutting both off stays in range.
    if (!file.path.starts_with(kTemplateDir) || !file.path.ends_with(kTemplateExtension)) continue;
    std::string_view name = file.path.substr(kTemplateDir.size());
    name.remove_suffix(kTemplateExtension.size());
    // Only files directly in the directory count: "templates/a/b.mustache" leaves "a/b" and is
    // skipped.
    if (name.find('/') != std::string_view::npos) continue;
    sources.emplace(std::string(name), std::string(file.data));
  }
  // An empty map would pass the checks, so it is refused here instead of failing at the first
  // Render.
  if (sources.empty()) return Fail("templates: no embedded templates");
  return FromSources(std::move(sources));
}

std::string Templates::Render(std::string_view name, const ViewData& view) const {
  // at() throws std::out_of_range for an unknown name. The sources serve both as page text and as
  // partials, and the value tree is built anew for each call.
  return mstch::render(sources_.at(std::string(name)), ViewValues(name, view), sources_);
}

}  // namespace vlt::web
