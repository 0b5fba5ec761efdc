// The platform layer: every call into the operating system for files,
// folders, the home directory and the environment, and every reading of a
// system error number, goes through here, so the rest of the program stays
// portable and its messages uniform.
//
// Error texts follow one form: the operation, the path and the system's
// reason in lower case, as in "open /home/u/.vltwallet/testnet/wallet.json:
// no such file or directory". Thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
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
