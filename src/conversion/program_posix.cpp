// What the program takes from its process on POSIX systems: arguments as
// they come, descriptors 0 to 2, and the signals that ask it to stop.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "code_page.h"
#include "program.h"

namespace orvenna {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool OpenStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Those below it are open, so the null device takes this descriptor.
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null < 0) return false;
    if (null != fd) {
      const bool moved = ::dup2(null, fd) == fd;
      ::close(null);
      if (!moved) return false;
    }
  }
  return true;
}

void PrepareConsole() {}

namespace {

// The one piece of process-wide state: a signal handler has nowhere else to
// leave what it saw. Lock-free, so safe to set from the handler.
std::atomic<int> interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnInterrupt(int signal) {
  int none = 0;
  if (interrupted.compare_exchange_strong(none, signal)) return;
  // A second one, of either kind, ends the process at once by its own
  // default: the first one's request stands until then, never overwritten
  // by the second's.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

}  // namespace

const std::atomic<int>& WatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // A second signal, the same or the other, ends the process without
  // waiting (see OnInterrupt).
  action.sa_flags = 0;
  for (const int watched : {SIGINT, SIGTERM, SIGHUP}) {
    // One that the caller ignores stays ignored, as under nohup or for a
    // job started in the background.
    struct sigaction before {};
    sigaction(watched, nullptr, &before);
    if (before.sa_handler != SIG_IGN) sigaction(watched, &action, nullptr);
  }
  signal(SIGPIPE, SIG_IGN);
  return interrupted;
}

// File names and text files are bytes here, with no code page of their own.
std::optional<std::string> CodePageToUtf8(std::string_view) {
  return std::nullopt;
}

std::optional<std::string> Utf8ToCodePage(std::string_view) {
  return std::nullopt;
}

}  // namespace orvenna
