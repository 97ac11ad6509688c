#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "converter_process.h"
#include "test_support.h"

namespace orvenna::testing {

namespace {

// How long the wait for the process sleeps between two questions to
// killWhen.
constexpr int kAskEveryMs = 1;

// A pipe; each end is closed once, at the latest when it goes out of scope.
class Pipe {
 public:
  static constexpr int kRead = 0;
  static constexpr int kWrite = 1;

  Pipe() = default;
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    close(kRead);
    close(kWrite);
  }

  bool open() { return pipe(ends_) == 0; }
  int operator[](int end) const { return ends_[end]; }
  // Async-signal-safe, for the child before exec.
  void close(int end) {
    if (ends_[end] >= 0) ::close(ends_[end]);
    ends_[end] = -1;
  }

 private:
  int ends_[2] = {-1, -1};
};

// Waits for the process to end, asking killWhen about every millisecond, and
// kills it when that says so. Sleeps in poll() on `ended`, the reading end of
// a pipe whose writing end only the process holds, so that the process's end
// wakes the wait at once. Returns whether it killed the process.
bool WaitAsking(pid_t pid, int ended, const ProcessOptions& options, int& status) {
  for (;;) {
    pollfd end{ended, POLLIN, 0};
    const int ready = poll(&end, 1, kAskEveryMs);
    if (ready > 0 || (ready < 0 && errno != EINTR)) break;  // ended, or cannot tell
    if (options.killWhen()) {
      kill(pid, options.signal != 0 ? options.signal : SIGKILL);
      waitpid(pid, &status, 0);
      return options.signal == 0;
    }
  }
  waitpid(pid, &status, 0);
  return false;
}

}  // namespace

ProcessResult RunConverter(const std::vector<std::string>& args, const ProcessOptions& options) {
  TempDir io;
  const std::string outPath = io / "out", errPath = io / "err";
  std::vector<char*> argv{const_cast<char*>(ORVENNA_CONVERT)};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // Made here, so that they exist even when the process is killed at once.
  WriteFile(outPath, "");
  WriteFile(errPath, "");
  ProcessResult result;
  Pipe closed;  // its writing end as standard output, its reading end closed
  if (options.closedStdout && !closed.open()) return result;
  Pipe ended;  // only the process holds the writing end: end of file once it ends
  if (options.killWhen && !ended.open()) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    closed.close(Pipe::kRead);
    ended.close(Pipe::kRead);
    const int out =
        options.closedStdout ? closed[Pipe::kWrite] : open(outPath.c_str(), O_WRONLY | O_TRUNC);
    const int err = open(errPath.c_str(), O_WRONLY | O_TRUNC);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (options.withoutStream >= 0) ::close(options.withoutStream);
    if (!options.workingFolder.empty() && chdir(options.workingFolder.c_str()) != 0) _exit(126);
    execv(ORVENNA_CONVERT, argv.data());
    _exit(127);
  }
  closed.close(Pipe::kRead);
  closed.close(Pipe::kWrite);
  ended.close(Pipe::kWrite);
  if (pid < 0) return result;
  int status = 0;
  if (options.killWhen) {
    result.killed = WaitAsking(pid, ended[Pipe::kRead], options, status);
  } else {
    waitpid(pid, &status, 0);
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

}  // namespace orvenna::testing
