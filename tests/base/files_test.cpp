#include "base/files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "testing/process.h"

namespace vlt {
namespace {

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

TEST(FilesTest, MissingFileNamesThePathAndIsRecognisable) {
  testing::TempDir dir;
  const std::string path = dir.Join("testnet/wallet.json");
  auto r = ReadFile(path);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "open " + path + ": no such file or directory");
  EXPECT_TRUE(r.error().Is(ErrNotExist));
}

TEST(FilesTest, AtomicWriteCreatesPrivateFoldersAndFile) {
  testing::TempDir dir;
  const std::string path = dir.Join("a/b/wallet.json");
  ASSERT_TRUE(WriteFileAtomic(path, "{}\n").has_value());
  EXPECT_EQ(*ReadFile(path), "{}\n");
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(dir.Join("a")), 0700u);
  EXPECT_EQ(ModeOf(dir.Join("a/b")), 0700u);
}

TEST(FilesTest, InterruptedWriteLeavesTheOldFileWhole) {
  testing::TempDir dir;
  const std::string path = dir.Join("wallet.json");
  const std::string old_text(4096, 'o');
  const std::string new_text(8192, 'n');
  ASSERT_TRUE(WriteFileAtomic(path, old_text).has_value());
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{8191}}) {
    SetWriteFaultForTesting(cut);
    auto st = WriteFileAtomic(path, new_text);
    SetWriteFaultForTesting(std::nullopt);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), "write " + path + ": no space left on device");
    EXPECT_EQ(*ReadFile(path), old_text) << "cut after " << cut;
  }
  // No temporary files are left behind.
  auto entries = ListDir(dir.path());
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "wallet.json");
  ASSERT_TRUE(WriteFileAtomic(path, new_text).has_value());
  EXPECT_EQ(*ReadFile(path), new_text);
}

TEST(FilesTest, PathTakenTellsNothingFromAnythingAndFromFailure) {
  vlt::testing::TempDir dir;
  const std::string file = dir.Join("wallet.json");
  EXPECT_EQ(PathTaken(file), false);
  ASSERT_TRUE(WriteFileAtomic(file, "{}"));
  EXPECT_EQ(PathTaken(file), true);
  EXPECT_EQ(PathTaken(dir.path()), true);
  // A path through a regular file cannot be looked at at all.
  Result<bool> through = PathTaken(file + "/inner");
  ASSERT_FALSE(through);
  EXPECT_EQ(through.error().message(), "stat " + file + "/inner: not a directory");
}

TEST(PathTest, CleansAndSplitsPaths) {
  EXPECT_EQ(JoinPath({"/home/u/.vltwallet/", "testnet", "wallet.json"}),
            "/home/u/.vltwallet/testnet/wallet.json");
  EXPECT_EQ(JoinPath({"./d//", ".", "simnet", "wallet.json"}), "d/simnet/wallet.json");
  EXPECT_EQ(CleanPath("a/../../b"), "../b");
  EXPECT_EQ(CleanPath("/.."), "/");
  EXPECT_EQ(BaseName("/usr/bin/vltwallet"), "vltwallet");
  EXPECT_EQ(BaseName("vltwallet"), "vltwallet");
  EXPECT_EQ(DirName("/a/b/c.json"), "/a/b");
  EXPECT_EQ(DirName("c.json"), ".");
}

}  // namespace
}  // namespace vlt
