#include "web/qr.h"

#include <fmt/format.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <exception>
#include <optional>
#include <qrcodegen/qrcodegen.hpp>
#include <vector>

namespace vlt::web {
namespace {

constexpr int kQuietZoneModules = 4;

void AppendToString(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

// libpng reports errors by longjmp, so this function keeps nothing with a
// destructor between setjmp and the calls that may jump back to it.
bool EncodeGrayscale1Bit(const std::uint8_t* rows, int size_px, std::size_t row_bytes,
                         std::string* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendToString, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size_px), static_cast<png_uint_32>(size_px), 1,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size_px; ++y) {
    png_write_row(png, const_cast<png_bytep>(rows + static_cast<std::size_t>(y) * row_bytes));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Result<std::string> RenderQRCodePNG(std::string_view text, int size_px) {
  std::vector<std::uint8_t> utf8(text.begin(), text.end());
  std::optional<qrcodegen::QrCode> code;
  try {
    // Level M exactly: by default the library raises the level whenever the
    // text still fits in the same version, so a short address came out at Q.
    code = qrcodegen::QrCode::encodeSegments(
        {qrcodegen::QrSegment::makeBytes(utf8)}, qrcodegen::QrCode::Ecc::MEDIUM,
        qrcodegen::QrCode::MIN_VERSION, qrcodegen::QrCode::MAX_VERSION, -1, /*boostEcl=*/false);
  } catch (const std::exception& e) {
    return Fail(fmt::format("qr encode: {}", e.what()));
  }
  const int modules = code->getSize();
  const int total = modules + 2 * kQuietZoneModules;
  const int scale = size_px / total;
  if (size_px <= 0 || scale < 1) {
    return Fail(fmt::format("qr encode: {} modules do not fit in {} pixels", total, size_px));
  }
  // Leftover pixels widen the white border; the code itself stays centred.
  const int origin = (size_px - total * scale) / 2 + kQuietZoneModules * scale;

  // One bit per pixel, most significant bit first; 1 is white in a gray PNG.
  const std::size_t row_bytes = (static_cast<std::size_t>(size_px) + 7) / 8;
  std::vector<std::uint8_t> rows(row_bytes * static_cast<std::size_t>(size_px), 0xff);
  for (int y = 0; y < size_px; ++y) {
    int my = y - origin;
    if (my < 0 || my >= modules * scale) continue;
    for (int x = 0; x < size_px; ++x) {
      int mx = x - origin;
      if (mx < 0 || mx >= modules * scale) continue;
      if (code->getModule(mx / scale, my / scale)) {
        rows[static_cast<std::size_t>(y) * row_bytes + static_cast<std::size_t>(x) / 8] &=
            static_cast<std::uint8_t>(~(0x80u >> (x % 8)));
      }
    }
  }
  std::string png;
  if (!EncodeGrayscale1Bit(rows.data(), size_px, row_bytes, &png)) {
    return Fail("qr encode: png encoding failed");
  }
  return png;
}

}  // namespace vlt::web
