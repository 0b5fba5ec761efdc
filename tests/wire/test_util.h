// Small helpers shared by the wire tests.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"

namespace vlt::wire::test {

inline std::vector<std::uint8_t> Hex(std::string_view hex) {
  auto bytes = HexDecode(hex);
  if (!bytes) {
    // ADD_FAILURE works in a function that returns a value, where the ASSERT macros do not
    // compile. The test goes on with empty bytes but is marked failed.
    ADD_FAILURE() << "bad hex literal in test: " << hex;
    return {};
  }
  return *bytes;
}

inline std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace vlt::wire::test
