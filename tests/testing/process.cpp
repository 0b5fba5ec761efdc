#include "testing/process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace vlt::testing {
namespace {

std::vector<char*> CStrings(std::vector<std::string>& items) {
  std::vector<char*> out;
  for (auto& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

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

[[noreturn]] void ExecChild(const RunOptions& options) {
  std::vector<std::string> argv{options.argv0.value_or(options.program)};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  std::vector<std::string> envp = BuildEnv(options);
  auto cargv = CStrings(argv);
  auto cenv = CStrings(envp);
  ::execve(options.program.c_str(), cargv.data(), cenv.data());
  std::fprintf(stderr, "exec %s: %s\n", options.program.c_str(), std::strerror(errno));
  ::_exit(127);
}

}  // namespace

std::string BinaryPath(const std::string& name) {
  const char* dir = std::getenv("VLT_BIN_DIR");
  return std::string(dir != nullptr ? dir : VLT_BIN_DIR) + "/" + name;
}

std::string TestDataPath(const std::string& name) {
  return std::string(VLT_TEST_DATA_DIR) + "/" + name;
}

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "vlttest-XXXXXX").string();
  char* made = ::mkdtemp(templ.data());
  if (made == nullptr) std::abort();
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

RunResult Run(const RunOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
      ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    std::abort();
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ExecChild(options);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  RunResult result;
  std::string_view pending_in = options.stdin_text;
  int in_fd = in_pipe[1];
  if (pending_in.empty()) {
    ::close(in_fd);
    in_fd = -1;
  } else {
    ::fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  bool out_open = true, err_open = true;
  char buf[65536];
  while (out_open || err_open) {
    std::vector<pollfd> fds;
    if (out_open) fds.push_back({out_pipe[0], POLLIN, 0});
    if (err_open) fds.push_back({err_pipe[0], POLLIN, 0});
    if (in_fd >= 0) fds.push_back({in_fd, POLLOUT, 0});
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    if (::poll(fds.data(), fds.size(), left) < 0 && errno != EINTR) break;
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == in_fd) {
        ssize_t n = ::write(in_fd, pending_in.data(), pending_in.size());
        if (n > 0) pending_in.remove_prefix(static_cast<std::size_t>(n));
        if (n < 0 || pending_in.empty()) {
          ::close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      ssize_t n = ::read(p.fd, buf, sizeof buf);
      if (n <= 0) {
        (p.fd == out_pipe[0] ? out_open : err_open) = false;
      } else {
        (p.fd == out_pipe[0] ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  if (in_fd >= 0) ::close(in_fd);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

BackgroundProcess::~BackgroundProcess() { Stop(); }

bool BackgroundProcess::Start(const RunOptions& options) {
  std::string templ = (std::filesystem::temp_directory_path() / "vltbg-XXXXXX").string();
  int log_fd = ::mkstemp(templ.data());
  if (log_fd < 0) return false;
  log_path_ = templ;
  pid_ = ::fork();
  if (pid_ == 0) {
    int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    ::dup2(log_fd, 1);
    ::dup2(log_fd, 2);
    ::setpgid(0, 0);
    ExecChild(options);
  }
  ::close(log_fd);
  return pid_ > 0;
}

bool BackgroundProcess::Running() const {
  return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0;
}

int BackgroundProcess::Stop() {
  if (pid_ <= 0) return -1;
  int status = 0;
  ::kill(pid_, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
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
  RunResult probe = Run({.program = "/usr/bin/unshare", .args = {"-n", "true"}});
  if (probe.exit_code != 0) {
    return {std::nullopt, "cannot make a network namespace (unshare -n: " + probe.err +
                              "); the test needs a non-loopback address that only it owns"};
  }
  std::vector<std::string> full = {"-n", "/bin/bash", "-c", kNamespacePrelude + script, "bash"};
  env["VLT_NS_ADDRESS"] = address;
  full.insert(full.end(), args.begin(), args.end());
  RunResult run = Run({.program = "/usr/bin/unshare",
                       .args = std::move(full),
                       .env = std::move(env),
                       .timeout_seconds = timeout_seconds});
  if (run.exit_code == 90) return {std::nullopt, run.out + run.err};
  return {std::move(run), ""};
}

int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
