// Jobs on several threads, told in the order of the jobs on the calling
// thread, whatever order they end in.

#include "ordered_jobs.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace orvenna {
namespace {

// What the calling thread was told, and whether all of it was told there.
struct Told {
  std::vector<int> events;
  std::vector<std::pair<size_t, size_t>> progress;
  std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;

  auto tell() {
    return [this](int&& event) {
      elsewhere |= std::this_thread::get_id() != caller;
      events.push_back(event);
    };
  }
  auto progressed() {
    return [this](size_t done, size_t next) {
      elsewhere |= std::this_thread::get_id() != caller;
      progress.emplace_back(done, next);
    };
  }
};

// Job 0 ends only once jobs 1 to 3 have, on threads of their own; more jobs
// than a thread may run ahead of the one being told. Each job says two
// things; the odd ones are passed over and do not count as done.
TEST(RunJobsInOrder, TellsEachJobInTurnWhateverOrderTheyEndIn) {
  constexpr size_t kJobs = 150;
  std::mutex lock;
  std::condition_variable ended;
  int endedAmongFirst = 0;  // of jobs 1 to 3
  const auto makeWorker = [&] {
    return [&](size_t job, std::vector<int>& record) {
      if (job == 0) {
        std::unique_lock held(lock);
        ended.wait(held, [&] { return endedAmongFirst == 3; });
      }
      record.push_back(static_cast<int>(2 * job));
      record.push_back(static_cast<int>(2 * job + 1));
      if (job >= 1 && job <= 3) {
        const std::lock_guard held(lock);
        ++endedAmongFirst;
        ended.notify_all();
      }
      return job % 2 == 0;
    };
  };
  Told told;
  ASSERT_TRUE(RunJobsInOrder<int>(kJobs, 4, makeWorker, told.tell(), told.progressed()));

  std::vector<int> expected;
  for (int i = 0; i < static_cast<int>(2 * kJobs); ++i) expected.push_back(i);
  EXPECT_EQ(told.events, expected);
  std::vector<std::pair<size_t, size_t>> progress = {{0, 0}};
  for (size_t job = 0; job < kJobs; job += 2) progress.emplace_back(job / 2 + 1, job + 1);
  EXPECT_EQ(told.progress, progress);
  EXPECT_FALSE(told.elsewhere);
}

// A job that throws: what the jobs before it said is told, then its
// exception comes to the caller, and nothing after it is told.
TEST(RunJobsInOrder, AJobsExceptionIsThrownInItsTurn) {
  const auto makeWorker = [] {
    return [](size_t job, std::vector<int>& record) {
      record.push_back(static_cast<int>(job));
      if (job == 5) throw std::runtime_error("job 5");
      return true;
    };
  };
  Told told;
  EXPECT_THROW(RunJobsInOrder<int>(100, 3, makeWorker, told.tell(), told.progressed()),
               std::runtime_error);
  EXPECT_EQ(told.events, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  ASSERT_FALSE(told.progress.empty());
  EXPECT_EQ(told.progress.back(), std::make_pair(size_t{5}, size_t{5}));
}

TEST(RunJobsInOrder, WithoutAThreadNothingIsDone) {
  bool ran = false;
  const auto makeWorker = [&] { return [&](size_t, std::vector<int>&) { return ran = true; }; };
  Told told;
  EXPECT_FALSE(RunJobsInOrder<int>(10, 0, makeWorker, told.tell(), told.progressed()));
  EXPECT_FALSE(ran);
  EXPECT_TRUE(told.progress.empty());
}

}  // namespace
}  // namespace orvenna
