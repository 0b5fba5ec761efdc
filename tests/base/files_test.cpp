/*
 * Runs the file helpers against real temporary folders: reading, atomic replacement, path
 * cleaning, removal of leftovers from interrupted saves, and the file lock. The parts meet in
 * LockForRewrite, which takes the lock beside a file and then clears that file's leftovers. Write
 * failures are provoked through a fault setting, which a test has to clear again itself. The lock
 * tests use a second thread and a forked child, since waiting and release on death cannot be seen
 * from one flow of control.
 */
#include "base/files.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "testing/process.h"

namespace vlt {
namespace {

// Returns the permission bits alone, without the file type. The failure check is an EXPECT because
// gtest's ASSERT macros need a function returning void; after a failed stat the zeroed struct
// gives mode 0.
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
  // Neither a nor a/b exists yet, so the write has to create both levels, and each is checked for
  // its own mode.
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
  // The cuts cover the edges: before the first byte, after one byte, at exactly the old file's
  // length, and one byte short of the full 8192.
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{8191}}) {
    SetWriteFaultForTesting(cut);
    auto st = WriteFileAtomic(path, new_text);
    // Cleared before the checks, because a failing ASSERT leaves the test at once and the fault
    // would still be set for later writes.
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
  // The same write goes through once the fault is cleared, so the earlier failures left nothing
  // behind that blocks a save.
  ASSERT_TRUE(WriteFileAtomic(path, new_text).has_value());
  EXPECT_EQ(*ReadFile(path), new_text);
}

TEST(FilesTest, PathTakenTellsNothingFromAnythingAndFromFailure) {
  vlt::testing::TempDir dir;
  const std::string file = dir.Join("wallet.json");
  EXPECT_EQ(PathTaken(file), false);
  ASSERT_TRUE(WriteFileAtomic(file, "{}"));
  EXPECT_EQ(PathTaken(file), true);
  // A folder counts as taken just like a regular file.
  EXPECT_EQ(PathTaken(dir.path()), true);
  // A path through a regular file cannot be looked at at all.
  Result<bool> through = PathTaken(file + "/inner");
  ASSERT_FALSE(through);
  EXPECT_EQ(through.error().message(), "stat " + file + "/inner: not a directory");
}

TEST(PathTest, CleansAndSplitsPaths) {
  EXPECT_EQ(JoinPath({"/home/u/.vltwallet/", "testnet", "wallet.json"}),
            "/home/u/.vltwallet/testnet/wallet.json");
  // Single dots and doubled slashes vanish, and the leading "./" goes too, so the result stays
  // relative.
  EXPECT_EQ(JoinPath({"./d//", ".", "simnet", "wallet.json"}), "d/simnet/wallet.json");
  // The first ".." cancels "a"; the second has nothing left to cancel and must stay in a relative
  // path. At the root, in the next check, it is dropped instead.
  EXPECT_EQ(CleanPath("a/../../b"), "../b");
  EXPECT_EQ(CleanPath("/.."), "/");
  EXPECT_EQ(BaseName("/usr/bin/vltwallet"), "vltwallet");
  EXPECT_EQ(BaseName("vltwallet"), "vltwallet");
  EXPECT_EQ(DirName("/a/b/c.json"), "/a/b");
  EXPECT_EQ(DirName("c.json"), ".");
}

using std::chrono::milliseconds;

// Uses lstat, so a symbolic link counts as existing even when its target is gone. Folders count as
// well, which the stale-file test relies on.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(StaleTempFilesTest, OnlyInterruptedSavesAreRemovedAndOnlyTheTargetsOwn) {
  // One directory entry and which of the two cleanups should delete it. In the table below,
  // whatever the single-target cleanup removes, the whole-folder cleanup removes too.
  struct Case {
    std::string name;
    bool ofWallet;  // removed by RemoveStaleTempFiles(".../wallet.json")
    bool inDir;     // removed by RemoveStaleTempFilesIn(dir)
  };
  const std::vector<Case> cases = {
      {".wallet.json.tmp-a1B2c3", true, true},
      {".wallet.json.tmp-ZZZZZZ", true, true},
      {".upstreams.json.tmp-Zz9yY8", false, true},
      {"..wallet.json.tmp-a1B2c3", false, true},  // the temporary file of ".wallet.json"
      {".wallet.json.bak.tmp-q1w2e3", false, true},
      {"wallet.json", false, false},
      {"wallet.json.lock", false, false},
      {"wallet.json.tmp-a1B2c3", false, false},       // no leading dot
      {".wallet.json.tmp-a1B2c", false, false},       // five characters, not mkstemp's six
      {".wallet.json.tmp-a1B2c34", false, false},     // seven
      {".wallet.json.tmp-a1-2c3", false, false},      // not a letter or digit
      {".wallet.json.tmp-a1B2c3.json", false, false},
  };
  // Each pass builds a fresh folder, so deletions by one cleanup cannot hide what the other would
  // have done.
  for (bool wholeDir : {false, true}) {
    SCOPED_TRACE(wholeDir ? "whole folder" : "one target");
    vlt::testing::TempDir dir;
    for (const Case& c : cases) ASSERT_TRUE(WriteFileAtomic(dir.Join(c.name), "{\"privkey_hex\":\"..\"}"));
    // A folder of a temporary file's name is no file of a save.
    ASSERT_EQ(::mkdir(dir.Join(".wallet.json.tmp-d1r2e3").c_str(), 0700), 0);
    ASSERT_TRUE(wholeDir ? RemoveStaleTempFilesIn(dir.path()) : RemoveStaleTempFiles(dir.Join("wallet.json")));
    for (const Case& c : cases) {
      // The flag says "removed", so existence must be its opposite. The temporary file of
      // upstreams.json, for example, survives the single-target pass and is gone after the
      // whole-folder pass.
      EXPECT_EQ(Exists(dir.Join(c.name)), !(wholeDir ? c.inDir : c.ofWallet)) << c.name;
    }
    EXPECT_TRUE(Exists(dir.Join(".wallet.json.tmp-d1r2e3")));
  }
  vlt::testing::TempDir dir;
  // A folder that does not exist has nothing to clean, which is success and not an error.
  EXPECT_TRUE(RemoveStaleTempFiles(dir.Join("missing/wallet.json")));
}

TEST(FileLockTest, SecondLockerWaitsUntilTheFirstLetsGo) {
  vlt::testing::TempDir dir;
  const std::string lockPath = dir.Join("wallet.json.lock");
  Result<FileLock> first = FileLock::Acquire(lockPath, milliseconds(0));
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(ModeOf(lockPath), 0600u);
  // Moved into an optional so that the other thread can drop the lock at a chosen moment with
  // reset().
  std::optional<FileLock> held(std::move(*first));
  std::atomic<bool> released{false};
  std::thread holder([&] {
    std::this_thread::sleep_for(milliseconds(300));
    // The flag is set before the lock is dropped. In the other order the second locker could get
    // in and read false although the first had already let go.
    released = true;
    held.reset();
  });
  // The limit lies far above the 300 ms the holder keeps the lock, so a slow machine does not make
  // this time out.
  Result<FileLock> second = FileLock::Acquire(lockPath, milliseconds(20000));
  // Read before join(): after the join the flag would be true whatever the lock had done.
  const bool releasedFirst = released;
  // Joined before any ASSERT, since leaving the test with a joinable std::thread would end the
  // whole program through std::terminate.
  holder.join();
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_TRUE(releasedFirst) << "the second locker got in while the first held the lock";
}

TEST(FileLockTest, GivesUpAfterTheWaitWithAnErrorNamingTheFile) {
  vlt::testing::TempDir dir;
  const std::string path = dir.Join("wallet.json");
  ASSERT_TRUE(WriteFileAtomic(path, "{}\n"));
  Result<FileLock> first = LockForRewrite(path, "the wallet", milliseconds(0));
  ASSERT_TRUE(first) << first.error().message();
  std::optional<FileLock> held(std::move(*first));
  // A writer that does not get the lock touches nothing, the files of an
  // interrupted save included.
  const std::string temp = dir.Join(".wallet.json.tmp-k1l2m3");
  // Planted while the lock is held, so the refused attempts below have a leftover they could
  // wrongly delete.
  ASSERT_TRUE(WriteFileAtomic(temp, "{}\n"));

  // Waits of whole seconds are reported in seconds and others in milliseconds: 1000 ms reads "1
  // s", 150 ms stays "150 ms".
  const struct {
    milliseconds wait;
    std::string waited;
  } waits[] = {{milliseconds(0), "0 s"}, {milliseconds(150), "150 ms"}, {milliseconds(1000), "1 s"}};
  for (const auto& w : waits) {
    Result<FileLock> second = LockForRewrite(path, "the wallet", w.wait);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "another program is using the wallet " + path + "; gave up after " + w.waited);
    EXPECT_TRUE(second.error().Is(ErrLockBusy));
  }
  // The rewrite lock lives on the path with ".lock" added, so taking that file directly fails as
  // well, with a message that names the lock file and no wait.
  Result<FileLock> raw = FileLock::Acquire(path + ".lock", milliseconds(0));
  ASSERT_FALSE(raw);
  EXPECT_EQ(raw.error().message(), path + ".lock is locked by another program");
  EXPECT_TRUE(Exists(temp));

  held.reset();
  // The same call that was refused above now succeeds, and as part of taking the lock it deletes
  // the planted leftover but keeps the wallet itself.
  Result<FileLock> third = LockForRewrite(path, "the wallet", milliseconds(0));
  ASSERT_TRUE(third) << third.error().message();
  EXPECT_FALSE(Exists(temp)) << "the holder removes interrupted saves";
  EXPECT_EQ(*ReadFile(path), "{}\n");

  // Acquire does not create missing folders, unlike WriteFileAtomic, so the failure to open the
  // lock file is passed on.
  Result<FileLock> noFolder = FileLock::Acquire(dir.Join("missing/wallet.json.lock"), milliseconds(0));
  ASSERT_FALSE(noFolder);
  EXPECT_EQ(noFolder.error().message(),
            "open " + dir.Join("missing/wallet.json.lock") + ": no such file or directory");
}

TEST(FileLockTest, ReleasedOnScopeExitAndWhenItsProcessIsKilled) {
  vlt::testing::TempDir dir;
  const std::string lockPath = dir.Join("wallet.json.lock");
  // Tries the lock without waiting and releases it at once if it got it. The attempt comes from
  // the same process as the holder, so the lock has to exclude a second opening within one process
  // too.
  auto lockable = [&] { return FileLock::Acquire(lockPath, milliseconds(0)).has_value(); };
  {
    Result<FileLock> scoped = FileLock::Acquire(lockPath, milliseconds(0));
    ASSERT_TRUE(scoped);
    // A moved-from lock lets go of nothing.
    { FileLock moved = std::move(*scoped); EXPECT_FALSE(lockable()); }
    // The inner lock has gone out of scope while the moved-from one still exists, so the lock was
    // released by its new owner.
    EXPECT_TRUE(lockable());
  }

  // The pipe lets the parent wait until the child has tried to take the lock, without guessing at
  // a delay.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Result<FileLock> lock = FileLock::Acquire(lockPath, milliseconds(0));
    const char byte = lock ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    // The child never leaves this loop by itself, so the lock can only end with its death, and no
    // test code below runs twice.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  // Blocks until the child reports. The parent has closed its own write end, so a child that died
  // early would give a read of 0 and a failed test, not a hang.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(byte, 'y');
  EXPECT_FALSE(lockable()) << "the child holds the lock";
  ::kill(child, SIGKILL);
  int status = 0;
  // kill() only sends the signal. Once waitpid returns the child, it has ended and its descriptors
  // are closed, so the lock can be tested without a race.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(lockable()) << "a killed holder's lock is gone";
}

}  // namespace
}  // namespace vlt
