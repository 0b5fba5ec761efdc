// Test helpers for end-to-end tests: temporary folders, running a built
// program with arguments, environment and standard input, and keeping a
// server program running in the background for the length of a test.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vlt::testing {

// Path of a program built by this project ("vltwallet", "vltsimd").
std::string BinaryPath(const std::string& name);
// A file under tests/data.
std::string TestDataPath(const std::string& name);

// A fresh folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string Join(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

struct RunOptions {
  std::string program;              // path of the program
  std::vector<std::string> args;    // arguments after the program path
  // Environment: a clean one with PATH, plus these. HOME defaults to a
  // value the caller sets (the e2e tests pass a temporary folder).
  std::map<std::string, std::string> env;
  std::string stdin_text;
  int timeout_seconds = 120;
  // When positive, the program is killed with SIGKILL this many
  // milliseconds after it started, wherever it is (crash tests); the
  // result then says timed_out.
  int kill_after_ms = 0;
  // argv[0] as the program sees it; defaults to `program`.
  std::optional<std::string> argv0;
};

struct RunResult {
  int exit_code = -1;   // -1 when killed by a signal or timed out
  bool timed_out = false;
  std::string out;      // standard output
  std::string err;      // standard error
};

RunResult Run(const RunOptions& options);
// Starts every program before waiting for any, so they run at once; the
// results come in the order of `options`.
std::vector<RunResult> RunAll(const std::vector<RunOptions>& options);

// A program running in the background until Stop() or destruction.
class BackgroundProcess {
 public:
  BackgroundProcess() = default;
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  // Starts the program; its standard output and error go to files in the
  // system temp folder, readable with Output().
  bool Start(const RunOptions& options);
  // Sends SIGTERM, then SIGKILL after a grace period; returns the status.
  int Stop();
  bool Running() const;
  pid_t pid() const { return pid_; }
  std::string Output() const;  // what the program has written so far

 private:
  pid_t pid_ = -1;
  std::string log_path_;
};

// Runs `script` with bash inside a network namespace of its own
// (`unshare -n`), with `args` as $1, $2 and so on, for tests that need an
// address other machines could reach: the namespace's loopback device is
// brought up and also carries `address` (an IPv4 address such as
// "10.200.0.1"), so no traffic leaves the namespace. The script starts with
// `set -u`, PATH set to the system folders, and a function `wait_for
// HOST:PORT` that waits up to 15 s until something accepts connections there
// (status 1 if nothing does). When the namespace or its address cannot be
// made there is no result, and `skipReason` says why, for GTEST_SKIP.
struct NamespaceRun {
  std::optional<RunResult> result;
  std::string skipReason;
};
NamespaceRun RunInNetworkNamespace(const std::string& address, const std::string& script,
                                   const std::vector<std::string>& args, std::map<std::string, std::string> env,
                                   int timeout_seconds = 120);

// A TCP port on 127.0.0.1 that was free a moment ago.
int FreePort();
// Waits until something accepts connections on 127.0.0.1:port.
bool WaitForPort(int port, int timeout_ms = 15000);

}  // namespace vlt::testing
