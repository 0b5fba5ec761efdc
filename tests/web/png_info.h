// Reads the width and height from a PNG's header chunk, for tests that check
// image sizes without decoding pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace vlt::web::testing {

inline std::optional<std::pair<std::uint32_t, std::uint32_t>> PngSize(std::string_view png) {
  constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  if (png.size() < 24 || png.substr(0, 8) != kSignature || png.substr(12, 4) != "IHDR") {
    return std::nullopt;
  }
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  return std::make_pair(be32(16), be32(20));
}

}  // namespace vlt::web::testing
