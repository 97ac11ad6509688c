#pragma once
// Jobs run on several threads whose news is told as one thread would tell
// it: each job keeps what it says in a list of its own, and the calling
// thread tells those lists in the order of the jobs, each as soon as the
// jobs before it are done.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace orvenna {

// Runs jobs 0 to `jobs` - 1 on up to `threads` threads and tells what they
// say on the calling thread, in the order of the jobs.
//
// `makeWorker()` is called once on each thread and gives what runs that
// thread's jobs: `worker(job, record)` runs job `job`, appends what it says
// to `record`, and returns whether it ran to its end (false for a job passed
// over, as once a stop was asked for). `tell(event)` tells one thing said.
// `progress(done, next)` is called once before the first job is told and
// then after each job that ran to its end: `done` such jobs are told, and
// `next` is the job to be told next.
//
// What a job throws is thrown here in its turn, after what the jobs before
// it said; no job is started after it. Returns false, with nothing done,
// where no thread could be started.
template <class Event, class MakeWorker, class Tell, class Progress>
bool RunJobsInOrder(size_t jobs, size_t threads, MakeWorker makeWorker, Tell tell,
                    Progress progress) {
  struct Job {
    std::vector<Event> events;
    std::exception_ptr thrown;  // what it threw, to be thrown in its turn
    bool done = false;          // under `lock`
    bool ranToEnd = false;
  };
  // Threads keep at most this many jobs ahead of the one being told, so
  // that what waits to be told stays small.
  constexpr size_t kAhead = 64;
  std::vector<Job> all(jobs);
  std::atomic<size_t> next{0};
  std::atomic<bool> cancelled{false};  // no job is started any more
  std::mutex lock;
  std::condition_variable jobDone;    // a job's `done` was set
  std::condition_variable toldMoved;  // `told` went on
  size_t told = 0;                    // jobs told so far, under `lock`
  const auto work = [&] {
    auto worker = makeWorker();
    for (size_t k = next.fetch_add(1); k < all.size(); k = next.fetch_add(1)) {
      {
        std::unique_lock held(lock);
        toldMoved.wait(held, [&] { return k < told + kAhead; });
      }
      Job& job = all[k];
      if (!cancelled.load()) {
        try {
          job.ranToEnd = worker(k, job.events);
        } catch (...) {
          job.thrown = std::current_exception();
          cancelled.store(true);
        }
      }
      {
        const std::lock_guard held(lock);
        job.done = true;
      }
      jobDone.notify_one();
    }
  };
  std::vector<std::jthread> running;  // joined when it goes, before what they use
  for (size_t i = 0; i < threads; ++i) {
    try {
      running.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // as many as the system gives
    }
  }
  if (running.empty()) return false;
  const auto moveTold = [&](size_t to) {
    {
      const std::lock_guard held(lock);
      told = to;
    }
    toldMoved.notify_all();
  };
  size_t done = 0;  // jobs run to their end and told
  try {
    progress(size_t{0}, size_t{0});
    for (size_t k = 0; k < all.size(); ++k) {
      Job& job = all[k];
      {
        std::unique_lock held(lock);
        jobDone.wait(held, [&] { return job.done; });
      }
      for (Event& event : job.events) tell(std::move(event));
      job.events = std::vector<Event>();  // its memory goes too
      if (job.thrown) std::rethrow_exception(job.thrown);
      moveTold(k + 1);
      if (job.ranToEnd) progress(++done, k + 1);
    }
  } catch (...) {
    // Thrown here or in a job: the threads start nothing more and are
    // joined before it goes on to the caller.
    cancelled.store(true);
    moveTold(all.size());
    throw;
  }
  return true;
}

}  // namespace orvenna
