// Interruptions on POSIX: the first one asks the run to stop, a second one
// ends the process.

#include "program.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <utility>

namespace orvenna {
namespace {

// The first interrupt asks the run to stop; a second one, of either kind,
// ends the process at once by its own signal, never by overwriting the
// first one's request (SIGINT then SIGTERM used to end with 143 after a
// full stop).
TEST(InterruptsDeathTest, ASecondInterruptOfEitherKindEndsTheProcessAtOnce) {
  for (const auto& [first, second] :
       {std::pair(SIGINT, SIGTERM), std::pair(SIGTERM, SIGINT), std::pair(SIGINT, SIGINT)}) {
    EXPECT_EXIT(
        {
          const std::atomic<int>& stop = WatchInterrupts();
          std::raise(first);
          if (stop.load() != first) std::_Exit(3);
          std::raise(second);
          std::_Exit(stop.load() == first ? 4 : 5);
        },
        ::testing::KilledBySignal(second), "")
        << first << " then " << second;
  }
}

}  // namespace
}  // namespace orvenna
