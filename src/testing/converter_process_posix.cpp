#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "converter_process.h"
#include "test_support.h"

namespace orvenna::testing {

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
  int closed[2] = {-1, -1};
  if (options.closedStdout && pipe(closed) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    if (options.closedStdout) close(closed[0]);
    const int out = options.closedStdout ? closed[1] : open(outPath.c_str(), O_WRONLY | O_TRUNC);
    const int err = open(errPath.c_str(), O_WRONLY | O_TRUNC);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (!options.workingFolder.empty() && chdir(options.workingFolder.c_str()) != 0) _exit(126);
    execv(ORVENNA_CONVERT, argv.data());
    _exit(127);
  }
  if (options.closedStdout) {
    close(closed[0]);
    close(closed[1]);
  }
  if (pid < 0) return result;
  int status = 0;
  if (options.killWhen) {
    for (;;) {
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      if (options.killWhen()) {
        kill(pid, options.signal != 0 ? options.signal : SIGKILL);
        waitpid(pid, &status, 0);
        result.killed = options.signal == 0;
        break;
      }
    }
  } else {
    waitpid(pid, &status, 0);
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

}  // namespace orvenna::testing
