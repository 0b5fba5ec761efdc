/*
 * Turns the chain and mempool into JSON text and back; it touches no file itself. Encoding copies
 * ready-made hex strings into two arrays. Decoding runs both arrays through decodeList, with a
 * different decoder and label for each, and returns the first error met instead of a partial
 * state.
 */
#include "vltsimd/state_file.h"

#include <fmt/format.h>

#include "base/json.h"
#include "base/text.h"

namespace vlt::simd {
namespace {

Result<std::vector<std::uint8_t>> decodeHexItem(const Json& item) {
  if (!item.is_string()) return Fail(fmt::format("want a hex string, got {}", JsonTypeName(item)));
  Result<std::vector<std::uint8_t>> bytes = HexDecode(item.get_ref<const std::string&>());
  if (!bytes) return Fail("not valid hex");
  return std::move(*bytes);
}

// Items are numbered by how many `out` already holds, so `out` must start empty and gain one
// element per item for errors to name the right entry: a bad third item is "block 3" or "mempool
// transaction 2".
template <class T, class Decode>
Status decodeList(const ObjectReader& reader, std::string_view key, std::string_view what, Decode&& decode,
                  std::vector<T>& out) {
  const Json* list = reader.Find(key);
  // A list that is absent or null counts as empty, not as an error.
  if (list == nullptr || list->is_null()) return Ok();
  if (!list->is_array()) return Fail(reader.TypeError(key, *list, "array"));
  for (const Json& item : *list) {
    // Blocks count from height 1, transactions from 0.
    const std::size_t number = out.size() + (what == "block" ? 1 : 0);
    auto bytes = decodeHexItem(item);
    if (!bytes) return Fail(Error::Wrap(fmt::format("{} {}", what, number), bytes.error()));
    auto decoded = decode(*bytes);
    if (!decoded) return Fail(Error::Wrap(fmt::format("{} {}", what, number), decoded.error()));
    out.push_back(std::move(*decoded));
  }
  return Ok();
}

}  // namespace

std::string EncodeChainState(std::string_view network, std::span<const std::string* const> blockHexes,
                             std::span<const std::string> mempoolHexes) {
  Json blocks = Json::array();
  for (const std::string* hex : blockHexes) blocks.push_back(*hex);
  Json mempool = Json::array();
  for (const std::string& hex : mempoolHexes) mempool.push_back(hex);
  return EncodeJsonIndented(Json{{"network", network}, {"blocks", std::move(blocks)}, {"mempool", std::move(mempool)}});
}

Result<ChainState> DecodeChainState(std::string_view text) {
  auto json = ParseJson(text);
  if (!json) return Fail(json.error());
  auto reader = ObjectReader::Open(*json, "ChainState");
  if (!reader) return Fail(reader.error());
  ChainState state;
  // The network name is returned as read, without being compared with anything here.
  if (auto st = reader->Read("network", state.Network); !st) return Fail(st.error());
  auto block = [](std::span<const std::uint8_t> b) { return wire::DeserializeBlock(b); };
  if (auto st = decodeList(*reader, "blocks", "block", block, state.Blocks); !st) return Fail(st.error());
  auto tx = [](std::span<const std::uint8_t> b) { return wire::DeserializeTx(b); };
  if (auto st = decodeList(*reader, "mempool", "mempool transaction", tx, state.Mempool); !st) {
    return Fail(st.error());
  }
  return state;
}

}  // namespace vlt::simd
