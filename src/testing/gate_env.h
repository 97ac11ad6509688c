#pragma once
// Test helper: the file system, but opening a page of a given name waits
// until the test lets it go on, so that a run can be held in the middle of
// a unit.

#include <condition_variable>
#include <mutex>
#include <string>

#include "forwarding_env.h"

namespace orvenna::testing {

class GateEnv final : public ForwardingEnv {
 public:
  explicit GateEnv(std::string page, Env& base = DefaultEnv())
      : ForwardingEnv(base), page_(std::move(page)) {}

  // Waits until a run opens the page.
  void WaitUntilReached();
  // Lets the run go on, now and every later time.
  void Release();

  Failure OpenReadable(const std::string& path, std::unique_ptr<ReadableFile>& file) override;

 private:
  std::string page_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool reached_ = false, released_ = false;
};

}  // namespace orvenna::testing
