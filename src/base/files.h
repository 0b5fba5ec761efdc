// The platform layer: every call into the operating system for files,
// folders, the home directory and the environment, and every reading of a
// system error number, goes through here, so the rest of the program stays
// portable and its messages uniform.
//
// Error texts follow one form: the operation, the path and the system's
// reason in lower case, as in "open /home/u/.vltwallet/testnet/wallet.json:
// no such file or directory". Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace vlt {

// Identity shared by every "no such file or directory" error, so callers can
// tell a missing file from an unreadable one.
extern const ErrorKind ErrNotExist;

// The system's text for an errno value as the system writes it
// ("Connection refused"), for messages that quote a library's own words.
std::string SystemMessage(int err);
// The same starting in lower case ("no such file or directory"), for our
// own messages.
std::string SystemReason(int err);

// "op path: reason" for an errno value; ENOENT errors carry ErrNotExist.
Error PosixError(std::string_view op, std::string_view path, int err);

[[nodiscard]] Result<std::string> ReadFile(const std::string& path);

// Replaces `path` with `data` as one step: the bytes go to a temporary file in
// the same folder, which is flushed to disk and renamed over the target, so a
// reader or a crash sees either the old file or the new one, never a
// truncated one. Missing folders are created with mode 0700; the file gets
// `mode` (0600 by default).
[[nodiscard]] Status WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode = 0600);

// Removes what WriteFileAtomic leaves behind when its process dies in the
// middle of a write: the files named ".NAME.tmp-XXXXXX" beside `path`, NAME
// being the last element of `path`. Only call it while holding the lock
// every writer of `path` takes (FileLock), or a live writer's temporary
// file goes too. Files of other targets in the folder are left alone; a
// missing folder is no error.
[[nodiscard]] Status RemoveStaleTempFiles(const std::string& path);
// The same for every target in `dir`: each ".*.tmp-XXXXXX" file there.
// For folders whose every writer holds one lock.
[[nodiscard]] Status RemoveStaleTempFilesIn(const std::string& dir);

// Identity of the error FileLock::Acquire gives when the wait ran out.
extern const ErrorKind ErrLockBusy;

// An exclusive advisory lock on a lock file, held from Acquire until the
// object is destroyed or its process ends (the system drops it even after
// SIGKILL, so a crashed writer never leaves a wallet locked). Advisory: it
// keeps out only those that take the same lock. Two FileLock objects on one
// path exclude each other also within one process, so a process must not
// take a lock it already holds. The lock file itself is created with mode
// 0600 when missing and never removed: removing it would let two writers
// lock two different files of one name. Movable, not copyable.
class [[nodiscard]] FileLock {
 public:
  // Locks `lockPath`, waiting while another holder has it; after `wait`
  // fails with "LOCKPATH is locked by another program" (identity
  // ErrLockBusy). Fails with "open LOCKPATH: REASON" when the file cannot
  // be opened or created (the folder must exist) and "lock LOCKPATH:
  // REASON" when the system refuses to lock it.
  [[nodiscard]] static Result<FileLock> Acquire(const std::string& lockPath, std::chrono::milliseconds wait);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  const std::string& path() const { return path_; }

 private:
  FileLock(std::string path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
  void release();

  std::string path_;
  std::intptr_t handle_ = -1;  // a descriptor, or a HANDLE on Windows; -1 when released
};

// The lock every writer of the file at `path` takes for its whole load,
// change and save: a FileLock on "PATH.lock", waited for up to `wait`.
// Once it is held, the temporary files of interrupted saves of `path` are
// removed (RemoveStaleTempFiles). `what` names the file for people, as in
// "the wallet": when the wait runs out the error is "another program is
// using WHAT PATH; gave up after 30 s" (identity ErrLockBusy). The folder
// of `path` must exist.
[[nodiscard]] Result<FileLock> LockForRewrite(const std::string& path, std::string_view what,
                                              std::chrono::milliseconds wait);

// Creates `path` and its missing parents with `mode`.
[[nodiscard]] Status MakeDirs(const std::string& path, unsigned mode = 0700);

bool PathExists(const std::string& path);
// Whether anything is at `path` (a dangling link counts as nothing); fails
// with "stat PATH: REASON" when looking fails other than by finding
// nothing.
[[nodiscard]] Result<bool> PathTaken(const std::string& path);

struct DirEntry {
  std::string name;
  bool is_dir = false;
  bool is_regular = false;
  std::int64_t size = 0;
  std::int64_t mtime_unix = 0;  // seconds
  std::int32_t mtime_nanos = 0;
};
// Entries of a folder without "." and "..", sorted by name.
[[nodiscard]] Result<std::vector<DirEntry>> ListDir(const std::string& path);

// Path text helpers using the platform separator.
char PathSeparator();
std::string JoinPath(std::initializer_list<std::string_view> parts);
// Removes doubled separators, "." elements and resolves ".." lexically.
std::string CleanPath(std::string_view path);
// Last element of a path ("vltwallet" for "/usr/bin/vltwallet").
std::string BaseName(std::string_view path);
std::string DirName(std::string_view path);

// The user's home directory, or nullopt when none can be found.
std::optional<std::string> HomeDir();
// Value of an environment variable; empty when unset.
std::string GetEnv(const char* name);
// Whether standard error is a terminal rather than a pipe or a file.
bool StderrIsTerminal();

// Test hook: when set, the next atomic writes fail with "no space left on
// device" after this many bytes of the temporary file have been written.
void SetWriteFaultForTesting(std::optional<std::size_t> fail_after_bytes);

}  // namespace vlt
