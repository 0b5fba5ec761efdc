// A fast reader for the node's block replies, which the full chain walk
// reads once per block and which dominate its cost.
//
// It reads only the canonical form a node writes: an object with the
// record's keys in lower case, each at most once, strings without escapes
// or non-ASCII bytes, whole numbers in range, no nulls where a field is
// expected. Unknown keys are skipped. For anything else it declines
// (nullopt) and the caller uses the general JSON reader, so every body
// decodes exactly as the general reader would decode it, errors included.
//
// Pure; thread-safe.
#pragma once

#include <optional>
#include <string_view>

#include "wallet/rpc_client.h"

namespace vlt::wallet {

// The block in `body`, or nullopt when the body is not in canonical form.
std::optional<rpcBlock> decodeBlockFast(std::string_view body);

// The general reader (base/json.h conventions), the reference that
// decodeBlockFast must agree with.
[[nodiscard]] Status decodeBlockGeneric(std::string_view body, rpcBlock& out);

}  // namespace vlt::wallet
