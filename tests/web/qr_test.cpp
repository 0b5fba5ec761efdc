#include "web/qr.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "testing/process.h"
#include "web/png_info.h"

namespace vlt::web {
namespace {

// Decodes a PNG with zbarimg and returns the text of the one code in it.
std::string DecodeWithZbar(const std::string& png) {
  vlt::testing::TempDir dir;
  std::string path = dir.Join("code.png");
  std::ofstream(path, std::ios::binary) << png;
  vlt::testing::RunResult run =
      vlt::testing::Run({.program = "/usr/bin/zbarimg", .args = {"--raw", "-q", path}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::string text = run.out;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

const std::string kReceiveText = "veltrium:SsWKp7wtdTZYabYFYSc9cnxhwFEjA5g4pFc";

TEST(QRCodeTest, DecodesToTheTextAtEverySize) {
  for (int size : {kMinQRCodeSize, 97, kDefaultQRCodeSize, 333, kMaxQRCodeSize}) {
    SCOPED_TRACE(size);
    Result<std::string> png = RenderQRCodePNG(kReceiveText, size);
    ASSERT_TRUE(png) << png.error().message();
    auto dims = testing::PngSize(*png);
    ASSERT_TRUE(dims);
    EXPECT_EQ(dims->first, static_cast<std::uint32_t>(size));
    EXPECT_EQ(dims->second, static_cast<std::uint32_t>(size));
    EXPECT_EQ(DecodeWithZbar(*png), kReceiveText);
  }
}

// Gray pixels (0 black, 255 white) of a PNG, row by row.
std::vector<std::uint8_t> GrayPixels(const std::string& png, int* size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  image.format = PNG_FORMAT_GRAY;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  *size = static_cast<int>(image.width);
  return pixels;
}

TEST(QRCodeTest, DrawsWholePixelModulesCentredInsideTheQuietZone) {
  for (int size : {kMinQRCodeSize, kDefaultQRCodeSize, 241, kMaxQRCodeSize}) {
    SCOPED_TRACE(size);
    Result<std::string> png = RenderQRCodePNG(kReceiveText, size);
    ASSERT_TRUE(png);
    int width = 0;
    std::vector<std::uint8_t> pixels = GrayPixels(*png, &width);
    ASSERT_EQ(width, size);
    auto black = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * size + x)] < 128; };
    int left = size, right = -1, top = size, bottom = -1;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        if (!black(x, y)) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    // The top-left finder pattern starts with a black run of 7 modules.
    int run = 0;
    while (left + run < size && black(left + run, top)) ++run;
    ASSERT_EQ(run % 7, 0) << "modules must be whole pixels";
    int module = run / 7;
    int code = right - left + 1;
    EXPECT_EQ(code, bottom - top + 1);
    EXPECT_EQ(code % module, 0);
    EXPECT_GE(left, 4 * module);
    EXPECT_GE(top, 4 * module);
    EXPECT_LE(std::abs(left - (size - 1 - right)), 1) << "centred horizontally";
    EXPECT_LE(std::abs(top - (size - 1 - bottom)), 1) << "centred vertically";
    // As large as the size allows: one more pixel per module would not fit.
    EXPECT_GT((code / module + 8) * (module + 1), size);
  }
}

// The 15 format bits of the first copy beside the top-left finder pattern,
// as the standard places them (bit 0 at column 8, row 0).
int FormatBits(const std::function<bool(int, int)>& dark) {
  int bits = 0;
  auto put = [&](int i, bool on) { bits |= (on ? 1 : 0) << i; };
  for (int i = 0; i <= 5; ++i) put(i, dark(8, i));
  put(6, dark(8, 7));
  put(7, dark(8, 8));
  put(8, dark(7, 8));
  for (int i = 9; i < 15; ++i) put(i, dark(14 - i, 8));
  return bits;
}

TEST(QRCodeTest, EncodesAtErrorCorrectionLevelM) {
  // Short and long texts: a short one leaves room for a higher level in the
  // same version, which must not be taken.
  for (const std::string& text : {kReceiveText, std::string("veltrium:S"), std::string(120, 'x')}) {
    SCOPED_TRACE(text);
    Result<std::string> png = RenderQRCodePNG(text, kMaxQRCodeSize);
    ASSERT_TRUE(png) << png.error().message();
    int size = 0;
    std::vector<std::uint8_t> pixels = GrayPixels(*png, &size);
    ASSERT_EQ(size, kMaxQRCodeSize);
    auto black = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * size + x)] < 128; };
    // The finder pattern's top-left corner and its first black run give the
    // module grid.
    int left = size, top = size;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        if (black(x, y)) {
          left = std::min(left, x);
          top = std::min(top, y);
        }
      }
    }
    int run = 0;
    while (black(left + run, top)) ++run;
    const int module = run / 7;
    ASSERT_GT(module, 0);
    auto dark = [&](int mx, int my) {
      return black(left + mx * module + module / 2, top + my * module + module / 2);
    };
    const int data = FormatBits(dark) ^ 0x5412;
    // The ten check bits are a BCH code of the five data bits.
    int rem = data >> 10;
    for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
    EXPECT_EQ(data & 0x3ff, rem & 0x3ff) << "format bits were not read correctly";
    // Two bits of level (L 01, M 00, Q 11, H 10), then three of mask.
    EXPECT_EQ(data >> 13, 0) << "error correction level bits " << (data >> 13);
  }
}

TEST(QRCodeTest, FailsWhenTheCodeDoesNotFit) {
  Result<std::string> png = RenderQRCodePNG(kReceiveText, 30);
  ASSERT_FALSE(png);
  EXPECT_NE(png.error().message().find("do not fit in 30 pixels"), std::string::npos);

  Result<std::string> huge = RenderQRCodePNG(std::string(5000, 'x'), 512);
  ASSERT_FALSE(huge);
  EXPECT_TRUE(huge.error().message().starts_with("qr encode: "));
}

}  // namespace
}  // namespace vlt::web
