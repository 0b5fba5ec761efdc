// Multisig previews: an m-of-n pay-to-script-hash address from public keys,
// without wallet or node.

#include <fmt/format.h>

#include "address/script.h"
#include "base/text.h"
#include "service/service.h"

namespace vlt::service {

namespace {

// Used when the caller leaves the count at 0.
constexpr std::int64_t kDefaultRequiredSignatures = 3;

}  // namespace

// Decodes the keys, builds the redeem script from them and derives the address from that script;
// the first failure ends the preview.
Result<MultiSigPreviewResult> Service::PreviewMultiSig(std::int64_t required,
                                                       const std::vector<std::string>& pubKeys) const {
  MultiSigPreviewResult result;
  std::vector<std::vector<std::uint8_t>> keys;
  for (const std::string& entry : pubKeys) {
    const std::string_view text = TrimSpace(entry);
    // Blank entries are skipped and not counted: three entries with one blank give Participants 2.
    if (text.empty()) continue;
    Result<std::vector<std::uint8_t>> decoded = HexDecode(text);
    if (!decoded) return Fail(Error::Wrap(fmt::format("pubkey {}", Quote(text)), decoded.error()));
    // PubKeys and keys grow together, so the same index names the same key in both.
    result.PubKeys.push_back(AsciiLower(text));
    keys.push_back(std::move(*decoded));
  }
  // Only 0 selects the default of 3; any other count, negative ones included, goes on to
  // MultiSigRedeemScript as given.
  result.Required = required == 0 ? kDefaultRequiredSignatures : required;

  Result<std::vector<std::uint8_t>> redeemScript = address::MultiSigRedeemScript(result.Required, keys);
  if (!redeemScript) return Fail(redeemScript.error());
  Result<address::ScriptAddress> p2sh = address::AddressFromScript(params_, *redeemScript);
  if (!p2sh) return Fail(p2sh.error());

  result.Participants = static_cast<std::int64_t>(keys.size());
  result.Address = p2sh->Address;
  result.ScriptHash = HexEncode(p2sh->ScriptHash);
  result.RedeemScript = HexEncode(*redeemScript);
  result.P2SHScript = HexEncode(p2sh->PkScript);
  return result;
}

}  // namespace vlt::service
