/*
 * Runs real programs for end-to-end tests, either to completion or in the background. Options
 * become argv and envp arrays before fork. Run hands a single program to RunAll, which spawns its
 * children, drains their pipes in one poll loop until their outputs close or a deadline passes,
 * and then reaps them in order. BackgroundProcess sends output to a log file instead, so no one
 * has to read while the program runs. The namespace runner is built on Run, and the port helpers
 * let a test pick a loopback port and wait for a server on it.
 */
#include "testing/process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace vlt::testing {
namespace {

// The pointers lead into the strings' own buffers, so `items` must stay alive and unchanged until
// execve has run. The closing null ends the list, as execve requires.
std::vector<char*> CStrings(std::vector<std::string>& items) {
  std::vector<char*> out;
  for (auto& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Later assignments to the map win, so a PATH in options.env replaces the inherited one. A
// variable unset in the test run is left out rather than passed on empty.
std::vector<std::string> BuildEnv(const RunOptions& options) {
  std::map<std::string, std::string> env;
  if (const char* path = std::getenv("PATH")) env["PATH"] = path;
  // Sanitizer settings of the test run carry over to child programs.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR"}) {
    if (const char* v = std::getenv(name)) env[name] = v;
  }
  for (const auto& [k, v] : options.env) env[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

}  // namespace

// The environment variable takes precedence over the compile-time macro of the same name.
std::string BinaryPath(const std::string& name) {
  const char* dir = std::getenv("VLT_BIN_DIR");
  return std::string(dir != nullptr ? dir : VLT_BIN_DIR) + "/" + name;
}

std::string TestDataPath(const std::string& name) {
  return std::string(VLT_TEST_DATA_DIR) + "/" + name;
}

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "vlttest-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in templ's own buffer.
  char* made = ::mkdtemp(templ.data());
  if (made == nullptr) std::abort();
  path_ = made;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal here instead of throwing out of the
  // destructor, which would end the test program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

namespace {

// One child of RunAll: its pipes, what is left to write to its standard
// input, and what it has written so far.
struct Child {
  pid_t pid = -1;
  int in_fd = -1;
  int out_fd = -1;
  int err_fd = -1;
  // A view into the caller's stdin_text, so the options must outlive the child's run.
  std::string_view pending_in;
  std::chrono::steady_clock::time_point deadline;
  RunResult result;

  // Standard input doesn't count: once both outputs are closed there is no more result to collect,
  // and the child leaves the poll set.
  bool Reading() const { return out_fd >= 0 || err_fd >= 0; }
  // Resetting the descriptor to -1 makes a second call harmless, which the final cleanup in RunAll
  // relies on.
  void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Starts one program with its standard streams on pipes. Everything the
// child needs is built before fork, so the child only duplicates
// descriptors and calls execve: safe while other threads of the test hold
// allocator locks.
Child Spawn(const RunOptions& options) {
  std::vector<std::string> argv{options.argv0.value_or(options.program)};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  std::vector<std::string> envp = BuildEnv(options);
  auto cargv = CStrings(argv);
  auto cenv = CStrings(envp);
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Without O_CLOEXEC a later child would inherit the write end of an earlier child's input pipe,
  // and the earlier one would not see end of file. The dup2 copies on 0, 1 and 2 don't carry the
  // flag and survive execve.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
      ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    std::abort();
  }
  Child child;
  child.pid = ::fork();
  if (child.pid == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::execve(options.program.c_str(), cargv.data(), cenv.data());
    // Reached only when execve fails. _exit avoids running the parent's exit handlers or flushing
    // its copied stdio buffers in the child.
    static const char failed[] = "exec failed\n";
    (void)!::write(2, failed, sizeof failed - 1);
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // With the child's ends closed in the parent, a read returns 0 once the last writer on the other
  // side is gone.
  child.out_fd = out_pipe[0];
  child.err_fd = err_pipe[0];
  child.in_fd = in_pipe[1];
  child.pending_in = options.stdin_text;
  // With no input, closing at once gives the child an immediate end of file. Otherwise writes must
  // not block: a child stuck on a full output pipe would wait for this process while it waits for
  // the child.
  if (child.pending_in.empty()) {
    child.Close(child.in_fd);
  } else {
    ::fcntl(child.in_fd, F_SETFL, O_NONBLOCK);
  }
  const auto now = std::chrono::steady_clock::now();
  child.deadline = now + std::chrono::seconds(options.timeout_seconds);
  // The earlier limit wins: a 120 s timeout with kill_after_ms 300 gives a deadline of 300 ms.
  if (options.kill_after_ms > 0) {
    child.deadline = std::min(child.deadline, now + std::chrono::milliseconds(options.kill_after_ms));
  }
  return child;
}

}  // namespace

RunResult Run(const RunOptions& options) { return RunAll({options}).front(); }

std::vector<RunResult> RunAll(const std::vector<RunOptions>& options) {
  std::vector<Child> children;
  for (const RunOptions& o : options) children.push_back(Spawn(o));
  char buf[65536];
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    std::vector<pollfd> fds;
    // Runs parallel to fds: owners[i] points at the child and the descriptor field behind fds[i],
    // so closing through it also updates the Child. The pointers hold because `children` no longer
    // grows.
    std::vector<std::pair<Child*, int*>> owners;
    auto next_deadline = now + std::chrono::hours(1);
    for (Child& c : children) {
      if (!c.Reading()) continue;
      // Output read before the deadline is kept. Closing the pipes takes the child out of later
      // rounds, and its exit is collected after the loop.
      if (now >= c.deadline) {
        c.result.timed_out = true;
        ::kill(c.pid, SIGKILL);
        c.Close(c.in_fd);
        c.Close(c.out_fd);
        c.Close(c.err_fd);
        continue;
      }
      next_deadline = std::min(next_deadline, c.deadline);
      for (int* fd : {&c.out_fd, &c.err_fd, &c.in_fd}) {
        if (*fd < 0) continue;
        fds.push_back({*fd, static_cast<short>(fd == &c.in_fd ? POLLOUT : POLLIN), 0});
        owners.emplace_back(&c, fd);
      }
    }
    if (fds.empty()) break;
    // The cast rounds down, so the extra millisecond keeps a remainder such as 0.4 ms from
    // becoming a zero timeout and a busy loop.
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(next_deadline - now).count() + 1);
    if (::poll(fds.data(), fds.size(), left) < 0 && errno != EINTR) break;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // Other events than POLLIN count too: a pipe closed by the child reports POLLHUP, and the
      // read that follows returns 0 and closes it.
      if (fds[i].revents == 0) continue;
      auto [c, fd] = owners[i];
      if (fd == &c->in_fd) {
        ssize_t n = ::write(*fd, c->pending_in.data(), c->pending_in.size());
        // A write may be short: if 65536 of 100000 bytes are taken, 34464 wait for the next round.
        // Closing after the last byte gives the child its end of file.
        if (n > 0) c->pending_in.remove_prefix(static_cast<std::size_t>(n));
        if (n < 0 || c->pending_in.empty()) c->Close(*fd);
        continue;
      }
      ssize_t n = ::read(*fd, buf, sizeof buf);
      if (n <= 0) {
        c->Close(*fd);
      } else {
        (fd == &c->out_fd ? c->result.out : c->result.err).append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  std::vector<RunResult> results;
  for (Child& c : children) {
    c.Close(c.in_fd);
    c.Close(c.out_fd);
    c.Close(c.err_fd);
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    // A child that died from a signal, including the SIGKILL at its deadline, has no exit status
    // and gives -1.
    c.result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    results.push_back(std::move(c.result));
  }
  return results;
}

BackgroundProcess::~BackgroundProcess() { Stop(); }

bool BackgroundProcess::Start(const RunOptions& options) {
  std::string templ = (std::filesystem::temp_directory_path() / "vltbg-XXXXXX").string();
  int log_fd = ::mkstemp(templ.data());
  if (log_fd < 0) return false;
  log_path_ = templ;
  // As in Spawn, the child only duplicates descriptors and calls execve:
  // everything it needs is made here, before fork.
  std::vector<std::string> argv{options.argv0.value_or(options.program)};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  std::vector<std::string> envp = BuildEnv(options);
  auto cargv = CStrings(argv);
  auto cenv = CStrings(envp);
  const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_ = ::fork();
  // The child gets its own process group, so a Ctrl-C at the terminal running the tests doesn't
  // reach it directly. Both output streams share one descriptor and offset, so they append to the
  // same log.
  if (pid_ == 0) {
    ::dup2(null_fd, 0);
    ::dup2(log_fd, 1);
    ::dup2(log_fd, 2);
    ::setpgid(0, 0);
    ::execve(options.program.c_str(), cargv.data(), cenv.data());
    static const char failed[] = "exec failed\n";
    (void)!::write(2, failed, sizeof failed - 1);
    ::_exit(127);
  }
  if (null_fd >= 0) ::close(null_fd);
  ::close(log_fd);
  // True means only that fork worked. A failed execve shows up later as exit status 127 and "exec
  // failed" in Output().
  return pid_ > 0;
}

bool BackgroundProcess::Running() const {
  return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0;
}

int BackgroundProcess::Stop() {
  if (pid_ <= 0) return -1;
  int status = 0;
  ::kill(pid_, SIGTERM);
  // Fifty polls 100 ms apart give the program about 5 s to shut down before SIGKILL, which it
  // can't ignore.
  for (int i = 0; i < 50; ++i) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // Forgetting the pid makes a later Stop or the destructor return early instead of signalling
      // a number the system may have reused.
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return -1;
}

std::string BackgroundProcess::Output() const {
  std::ifstream in(log_path_);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {

// Before the test's script; $VLT_NS_ADDRESS is the address to add. Status
// 90 tells the caller that the namespace has no usable network.
constexpr const char* kNamespacePrelude = R"script(set -u
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
ip link set lo up && ip addr add "$VLT_NS_ADDRESS/32" dev lo || { echo "no namespace network"; exit 90; }
wait_for() {
  for _ in $(seq 1 150); do
    (exec 3<>"/dev/tcp/${1%:*}/${1#*:}") 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
)script";

}  // namespace

NamespaceRun RunInNetworkNamespace(const std::string& address, const std::string& script,
                                   const std::vector<std::string>& args, std::map<std::string, std::string> env,
                                   int timeout_seconds) {
  // Tries out whether this user may create a namespace, so that a missing permission leads to a
  // skip reason rather than a failed script.
  RunResult probe = Run({.program = "/usr/bin/unshare", .args = {"-n", "true"}});
  if (probe.exit_code != 0) {
    return {std::nullopt, "cannot make a network namespace (unshare -n: " + probe.err +
                              "); the test needs a non-loopback address that only it owns"};
  }
  // bash -c takes the first word after the script as $0, so the extra "bash" makes args[0] arrive
  // as $1.
  std::vector<std::string> full = {"-n", "/bin/bash", "-c", kNamespacePrelude + script, "bash"};
  env["VLT_NS_ADDRESS"] = address;
  full.insert(full.end(), args.begin(), args.end());
  RunResult run = Run({.program = "/usr/bin/unshare",
                       .args = std::move(full),
                       .env = std::move(env),
                       .timeout_seconds = timeout_seconds});
  // 90 is reserved for the prelude: a test script that exits with it is also reported as having no
  // result.
  if (run.exit_code == 90) return {std::nullopt, run.out + run.err};
  return {std::move(run), ""};
}

int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose, and getsockname then tells which port it took.
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

bool WaitForPort(int port, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each attempt uses a new socket, because a socket's state after a failed connect is not
    // portable to reuse.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::close(fd);
    if (rc == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace vlt::testing
