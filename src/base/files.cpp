/*
 * Reads, lists and atomically replaces files, guards rewrites with lock files, and handles path
 * texts. A save goes to a temporary file beside its target, which is then renamed over it, so a
 * reader finds either the old content or the new. LockForRewrite takes the lock and then clears
 * temporary files left by interrupted saves. Failed system calls mostly become errors through
 * PosixError, which lets callers recognise a missing file by its kind. The lock has separate
 * Windows and POSIX implementations that share one polling loop.
 */
#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/file.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fmt/format.h>

namespace vlt {

const ErrorKind ErrNotExist("file does not exist");
const ErrorKind ErrLockBusy("file is locked by another program");

namespace {

// Negative means no fault. Zero or more makes every WriteAll in the process stop after that many
// bytes and report a full disk.
std::atomic<long long> g_write_fault{-1};

// WriteFileAtomic's temporary files are ".NAME.tmp-XXXXXX", NAME being the
// target's last element and XXXXXX the six letters and digits mkstemp picks.
constexpr std::string_view kTempMarker = ".tmp-";
// WriteFileAtomic appends this many X characters and isTempFileName expects the same number, so
// the two cannot drift apart.
constexpr std::size_t kTempSuffixLength = 6;

std::string tempPrefix(std::string_view targetName) {
  return "." + std::string(targetName) + std::string(kTempMarker);
}

// Whether `name` is an atomic save's temporary file; with a target name,
// one of that target only.
bool isTempFileName(std::string_view name, std::optional<std::string_view> targetName) {
  const std::size_t tail = kTempMarker.size() + kTempSuffixLength;
  // The length test also keeps the subtractions below from wrapping. For ".db.tmp-a1B2c3" the tail
  // is 11 of 14 characters, which leaves "db" as the target name.
  if (name.size() < 1 + tail || name.front() != '.') return false;
  if (name.substr(name.size() - tail, kTempMarker.size()) != kTempMarker) return false;
  for (char c : name.substr(name.size() - kTempSuffixLength)) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return !targetName || name.substr(1, name.size() - 1 - tail) == *targetName;
}

Status removeTempFiles(const std::string& dir, std::optional<std::string_view> targetName) {
  Result<std::vector<DirEntry>> entries = ListDir(dir);
  if (!entries) {
    // A missing directory holds nothing to clean up, so this counts as success.
    if (entries.error().Is(ErrNotExist)) return Ok();
    return Fail(entries.error());
  }
  for (const DirEntry& entry : *entries) {
    // A name cannot show whether a save is still running, so the caller must make sure that no
    // writer is active on the targets concerned.
    if (!entry.is_regular || !isTempFileName(entry.name, targetName)) continue;
    const std::string path = JoinPath({dir, entry.name});
    // ENOENT means that someone else removed the file first, which is the wanted result.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Fail(PosixError("remove", path, errno));
  }
  return Ok();
}

}  // namespace

std::string SystemMessage(int err) { return std::strerror(err); }

std::string SystemReason(int err) {
  std::string reason = SystemMessage(err);
  // Lowers the first letter so that the reason reads on after a prefix, unless the second is also
  // a capital: "No such file" changes, while a word such as "RPC" stays.
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' &&
      !(reason.size() > 1 && reason[1] >= 'A' && reason[1] <= 'Z')) {
    reason[0] = static_cast<char>(reason[0] + 32);
  }
  return reason;
}

namespace {

// Writes all of `data` to `fd`, honouring the test fault hook.
bool WriteAll(int fd, std::string_view data, int& err) {
  long long fault = g_write_fault.load();
  std::size_t limit = data.size();
  if (fault >= 0) limit = std::min<std::size_t>(limit, static_cast<std::size_t>(fault));
  std::size_t done = 0;
  while (done < limit) {
    // One write may take only part of the data, so the loop carries on from where it stopped and
    // retries when a signal interrupts it.
    ssize_t n = ::write(fd, data.data() + done, limit - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (fault >= 0) {
    err = ENOSPC;  // the simulated disk filled up after `fault` bytes
    return false;
  }
  return true;
}

// Flushes the directory entry, so that a rename just made in it survives a crash. Failures are
// ignored, as the new file is already in place by then.
void SyncDir(const std::string& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

Error PosixError(std::string_view op, std::string_view path, int err) {
  std::string text = fmt::format("{} {}: {}", op, path, SystemReason(err));
  // The message stays the full system text; the wrapped ErrNotExist only adds the identity that Is
  // looks for.
  if (err == ENOENT) return Error::WithCause(std::move(text), ErrNotExist());
  return Error(std::move(text));
}

Result<std::string> ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(PosixError("open", path, errno));
  struct stat st {};
  // Opening a directory read-only succeeds on POSIX, so it is caught here and reported as a read
  // error.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Fail(PosixError("read", path, EISDIR));
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may overwrite errno.
      int err = errno;
      ::close(fd);
      return Fail(PosixError("read", path, err));
    }
    if (n == 0) break;
    // Reads until end of file instead of relying on the reported size, so a file that grows
    // meanwhile is still read to its end.
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

Status MakeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return Ok();
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Fail(PosixError("mkdir", path, ENOTDIR));
  }
  // Parents are made first by recursion: "a/b/c" leads to "a/b", then "a", whose parent "." ends
  // the descent. The process umask still applies to the mode.
  std::string parent = DirName(path);
  if (parent != path && parent != "." && parent != "/") {
    if (auto st2 = MakeDirs(parent, mode); !st2) return st2;
  }
  // EEXIST is accepted because another process may create the directory between the stat above and
  // this call.
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
    return Fail(PosixError("mkdir", path, errno));
  }
  return Ok();
}

Status WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode) {
  // The temporary file must be in the target's own directory, because rename cannot move a file
  // across file systems.
  const std::string dir = DirName(path);
  if (auto st = MakeDirs(dir); !st) return st;
  std::string tmp = JoinPath({dir, tempPrefix(BaseName(path)) + std::string(kTempSuffixLength, 'X')});
  // Replaces the X characters in tmp with the chosen ones, so tmp afterwards holds the real name
  // for the rename or the unlink.
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return Fail(PosixError("open", tmp, errno));
  int err = 0;
  // mkstemp creates the file for its owner only, so the requested mode is set explicitly and the
  // umask does not affect it. On failure the comma expression stores errno and yields false.
  bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 || ((err = errno), false);
  if (ok) ok = WriteAll(fd, data, err);
  // The data must reach the disk before the rename; otherwise a crash could leave the target's
  // name on an empty or partial file.
  if (ok && ::fsync(fd) != 0) {
    err = errno;
    ok = false;
  }
  // Closes the file in every case, but keeps an earlier error in preference to the one from close.
  if (::close(fd) != 0 && ok) {
    err = errno;
    ok = false;
  }
  // Replaces the target in one step. If the path is a symbolic link, the link itself is replaced,
  // not the file it points to.
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    err = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return Fail(PosixError("write", path, err));
  }
  SyncDir(dir);
  return Ok();
}

Status RemoveStaleTempFiles(const std::string& path) {
  return removeTempFiles(DirName(path), BaseName(path));
}

Status RemoveStaleTempFilesIn(const std::string& dir) { return removeTempFiles(dir, std::nullopt); }

namespace {

Error lockBusy(const std::string& lockPath) {
  // Wraps ErrLockBusy so that LockForRewrite can tell a held lock from a real failure, however the
  // text is worded.
  return Error::WithCause(fmt::format("{} is locked by another program", lockPath), ErrLockBusy());
}

// The wait between two attempts grows from 1 ms to this, so a short hold
// costs a waiter little and a long one costs it few wake-ups.
constexpr std::chrono::milliseconds kMaxLockPause{50};

// Calls `tryLock` (true: taken, false: held by another, or an error) until
// it takes the lock, fails, or `wait` has passed.
template <class TryLock>
Status pollLock(const std::string& lockPath, std::chrono::milliseconds wait, TryLock&& tryLock) {
  // A steady clock keeps the deadline right when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::chrono::milliseconds pause{1};
  for (;;) {
    // The first attempt comes before any deadline check, so a wait of zero still tries once.
    Result<bool> taken = tryLock();
    if (!taken) return Fail(taken.error());
    if (*taken) return Ok();
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return Fail(lockBusy(lockPath));
    // Pauses run 1, 2, 4, 8, 16, 32 and then 50 ms. Each is cut to the time left, so one last
    // attempt is made at about the deadline.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, kMaxLockPause);
  }
}

}  // namespace

#ifdef _WIN32

namespace {

Error windowsError(std::string_view op, std::string_view path, DWORD code) {
  return Error(fmt::format("{} {}: system error {}", op, path, code));
}

std::wstring widen(const std::string& text) {
  // The first call only measures. The length is passed explicitly, so no terminator is counted in
  // the result.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

}  // namespace

Result<FileLock> FileLock::Acquire(const std::string& lockPath, std::chrono::milliseconds wait) {
  // Sharing is allowed in full so that a second program can open the file too and then meets the
  // held lock in LockFileEx, where waiting is possible, not a sharing error here.
  HANDLE h = ::CreateFileW(widen(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(windowsError("open", lockPath, ::GetLastError()));
  Status st = pollLock(lockPath, wait, [&]() -> Result<bool> {
    OVERLAPPED whole{};
    if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
      return true;
    }
    const DWORD code = ::GetLastError();
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return false;
    return Fail(windowsError("lock", lockPath, code));
  });
  if (!st) {
    ::CloseHandle(h);
    return Fail(st.error());
  }
  return FileLock(lockPath, reinterpret_cast<std::intptr_t>(h));
}

void FileLock::release() {
  // A handle of -1 means that no lock is held, so releasing twice or after a move does nothing.
  if (handle_ == -1) return;
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED whole{};
  ::UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole);
  ::CloseHandle(h);
  handle_ = -1;
}

#else

Result<FileLock> FileLock::Acquire(const std::string& lockPath, std::chrono::milliseconds wait) {
  // Close-on-exec keeps a program started by this process from inheriting the descriptor and
  // holding the lock on. The lock belongs to this open file, so a second Acquire in the same
  // process also has to wait.
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(PosixError("open", lockPath, errno));
  Status st = pollLock(lockPath, wait, [&]() -> Result<bool> {
    // Loops only when a signal interrupts the call; a lock held elsewhere returns false, which
    // leaves the waiting to pollLock.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return false;
      if (errno != EINTR) return Fail(PosixError("lock", lockPath, errno));
    }
    return true;
  });
  if (!st) {
    ::close(fd);
    return Fail(st.error());
  }
  return FileLock(lockPath, fd);
}

void FileLock::release() {
  if (handle_ == -1) return;
  // Closing the only descriptor of the open file drops its lock.
  ::close(static_cast<int>(handle_));
  // The lock file stays on disk. Deleting it would let one program lock the old file while another
  // locks a new one of the same name.
  handle_ = -1;
}

#endif

// Setting the source's handle to -1 leaves one owner, so the source's destructor does not close a
// lock that has moved.
FileLock::FileLock(FileLock&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // The lock held so far is dropped before the other is taken over, or its handle would leak.
    release();
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

FileLock::~FileLock() { release(); }

Result<FileLock> LockForRewrite(const std::string& path, std::string_view what, std::chrono::milliseconds wait) {
  // The lock is on a separate file because WriteFileAtomic replaces the target, and a lock on the
  // target would stay with the replaced file.
  Result<FileLock> lock = FileLock::Acquire(path + ".lock", wait);
  if (!lock) {
    if (!lock.error().Is(ErrLockBusy)) return Fail(lock.error());
    // Whole seconds are shown as such: 5000 gives "5 s" and 1500 gives "1500 ms".
    const std::string waited = wait.count() % 1000 == 0 ? fmt::format("{} s", wait.count() / 1000)
                                                        : fmt::format("{} ms", wait.count());
    return Fail(Error::WithCause(fmt::format("another program is using {} {}; gave up after {}", what, path, waited),
                                 lock.error()));
  }
  // Runs only once the lock is held, so that programs using the same lock cannot lose a save in
  // progress. On failure the lock is released as the local variable goes away.
  if (Status st = RemoveStaleTempFiles(path); !st) return Fail(st.error());
  return lock;
}

bool PathExists(const std::string& path) {
  struct stat st {};
  // Any stat failure, such as a denied directory, reads as false; PathTaken reports such cases as
  // errors.
  return ::stat(path.c_str(), &st) == 0;
}

Result<bool> PathTaken(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  return Fail(PosixError("stat", path, errno));
}

Result<std::vector<DirEntry>> ListDir(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) return Fail(PosixError("open", path, errno));
  std::vector<DirEntry> out;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    DirEntry entry;
    entry.name = name;
    struct stat st {};
    // lstat does not follow links, so a symbolic link is neither a directory nor a regular file
    // here. An entry whose lstat fails is still listed, without its details.
    if (::lstat(JoinPath({path, name}).c_str(), &st) == 0) {
      entry.is_dir = S_ISDIR(st.st_mode);
      entry.is_regular = S_ISREG(st.st_mode);
      entry.size = st.st_size;
      entry.mtime_unix = st.st_mtim.tv_sec;
      entry.mtime_nanos = static_cast<std::int32_t>(st.st_mtim.tv_nsec);
    }
    out.push_back(std::move(entry));
  }
  ::closedir(d);
  // readdir gives no fixed order, so sorting by name makes the result repeatable.
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

char PathSeparator() { return '/'; }

std::string JoinPath(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) {
    // Empty parts are skipped and add no separator. A part starting with a slash does not restart
    // the path: "a" and "/b" give "a/b".
    if (p.empty()) continue;
    if (!out.empty()) out += PathSeparator();
    out.append(p);
  }
  return CleanPath(out);
}

// Works on the text alone and never looks at the disk, so ".." removes the element before it even
// where that is a symbolic link.
std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part.empty() || part == ".") {
      // skip
    } else if (part == "..") {
      // An unmatched ".." is kept in a relative path and dropped at the root: "a/../../b" gives
      // "../b", while "/a/../../b" gives "/b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out.append(parts[k]);
  }
  return out.empty() ? "." : out;
}

std::string BaseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::size_t pos = path.find_last_of('/');
  // A lone "/" has no element after its slash and is returned as it is.
  if (pos == std::string_view::npos || path.size() == 1) return std::string(path);
  return std::string(path.substr(pos + 1));
}

std::string DirName(std::string_view path) {
  // Cuts at the last slash without trimming first, so "a/b/" gives "a/b", whereas BaseName ignores
  // trailing slashes and gives "b".
  std::size_t pos = path.find_last_of('/');
  if (pos == std::string_view::npos) return ".";
  if (pos == 0) return "/";
  return CleanPath(path.substr(0, pos));
}

std::optional<std::string> HomeDir() {
  // An empty HOME counts as unset and falls through to the user database.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (struct passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return std::string(pw->pw_dir);
  }
  return std::nullopt;
}

std::string GetEnv(const char* name) {
  const char* v = std::getenv(name);
  // An unset variable and one set to nothing give the same empty result.
  return v == nullptr ? std::string() : std::string(v);
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void SetWriteFaultForTesting(std::optional<std::size_t> fail_after_bytes) {
  // The setting stays in force for later writes until it is called again with nullopt.
  g_write_fault.store(fail_after_bytes ? static_cast<long long>(*fail_after_bytes) : -1);
}

}  // namespace vlt
