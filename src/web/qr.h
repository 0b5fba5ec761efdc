// The receive QR image: a text encoded as a QR code (error correction level
// M) and drawn as a square black-on-white PNG. Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vlt::web {

// Smallest, largest and default edge of the image in pixels.
inline constexpr int kMinQRCodeSize = 96;
inline constexpr int kMaxQRCodeSize = 512;
inline constexpr int kDefaultQRCodeSize = 240;

// The PNG bytes of `text` as a QR code exactly `size_px` pixels square. Each
// module is a whole number of pixels and is surrounded by the standard quiet
// zone of four modules; pixels left over are shared out evenly on all sides
// so the code sits in the centre. Fails when the text is too long for a QR
// code or the code does not fit in `size_px` at one pixel per module.
[[nodiscard]] Result<std::string> RenderQRCodePNG(std::string_view text, int size_px);

}  // namespace vlt::web
