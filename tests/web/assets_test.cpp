/*
 * Checks the files built into the program: lookup by path finds the templates, stylesheet and
 * icons, the table behind it is strictly ordered, and a path's extension picks its content type.
 * FindEmbeddedFile gives an empty result for an unknown path, so each lookup is asserted before
 * its bytes are read.
 */
#include "web/assets.h"

#include <gtest/gtest.h>

#include <string>

#include "web/png_info.h"

namespace vlt::web {
namespace {

TEST(AssetsTest, TemplatesAndStaticFilesAreEmbedded) {
  for (std::string name : {"head", "topbar", "banner", "footer", "home", "tx"}) {
    auto file = FindEmbeddedFile("templates/" + name + ".mustache");
    ASSERT_TRUE(file) << name;
    EXPECT_FALSE(file->empty());
  }
  auto css = FindEmbeddedFile("static/style.css");
  ASSERT_TRUE(css);
  EXPECT_NE(css->find("@media (max-width: 1023px)"), std::string_view::npos);
  EXPECT_NE(css->find("@media (max-width: 719px)"), std::string_view::npos);
  EXPECT_FALSE(FindEmbeddedFile("static/missing.css"));
  // A directory is not an entry, so a bare prefix of stored paths finds nothing.
  EXPECT_FALSE(FindEmbeddedFile("static"));
}

TEST(AssetsTest, BrandingIconsHaveTheSizesTheirNamesSay) {
  struct Case {
    std::string name;
    std::uint32_t width, height;
  } cases[] = {
      {"veltrium-icon-32.png", 32, 32},
      {"veltrium-icon-48.png", 48, 48},
      {"veltrium-icon-64.png", 64, 64},
      {"veltrium-icon-180.png", 180, 180},
      {"veltrium-icon-192.png", 192, 192},
      {"veltrium-icon-512.png", 512, 512},
      {"veltrium-social-card-1200x630.png", 1200, 630},
  };
  for (const Case& c : cases) {
    auto file = FindEmbeddedFile("static/branding/" + c.name);
    ASSERT_TRUE(file) << c.name;
    auto size = testing::PngSize(*file);
    ASSERT_TRUE(size) << c.name;
    EXPECT_EQ(size->first, c.width) << c.name;
    EXPECT_EQ(size->second, c.height) << c.name;
  }
  // An .ico file starts with reserved 0, type 1 (icon) and a count.
  auto ico = FindEmbeddedFile("static/branding/veltrium-icon.ico");
  ASSERT_TRUE(ico);
  // Guards the reads of bytes 0 to 4 below; six bytes is the length of the whole header.
  ASSERT_GE(ico->size(), 6u);
  // The explicit length 4 matters: built from the bare literal, the view would end at the first
  // NUL and be empty.
  EXPECT_EQ(ico->substr(0, 4), std::string_view("\0\0\1\0", 4));
  EXPECT_GE(static_cast<unsigned char>((*ico)[4]), 1);
}

TEST(AssetsTest, EmbeddedFilesAreSortedForLookup) {
  auto files = EmbeddedFiles();
  ASSERT_FALSE(files.empty());
  // Strict less-than also rules out two entries with the same path.
  for (std::size_t i = 1; i < files.size(); ++i) EXPECT_LT(files[i - 1].path, files[i].path);
}

TEST(AssetsTest, ContentTypeByExtension) {
  EXPECT_EQ(ContentTypeForFile("static/style.css"), "text/css; charset=utf-8");
  EXPECT_EQ(ContentTypeForFile("a/b.PNG"), "image/png");
  EXPECT_EQ(ContentTypeForFile("x.ico"), "image/x-icon");
  EXPECT_EQ(ContentTypeForFile("x.svg"), "image/svg+xml");
  // The dot belongs to the directory, not to the file name, so it starts no extension.
  EXPECT_EQ(ContentTypeForFile("dir.d/file"), "application/octet-stream");
  EXPECT_EQ(ContentTypeForFile("noext"), "application/octet-stream");
}

}  // namespace
}  // namespace vlt::web
