#pragma once
// Test helper: the file system, but opening a page of a given name (or
// putting a file of a given name in place) waits until the test lets it go
// on, so that a run can be held in the middle of a unit (or just before a
// unit's SRC file is in place).

#include <condition_variable>
#include <mutex>
#include <string>

#include "forwarding_env.h"

namespace orvenna::testing {

class GateEnv final : public ForwardingEnv {
 public:
  enum class At {
    kOpening,    // opening for reading a file whose path ends in the name
    kReplacing,  // putting in place a file whose target's path ends in the name
  };
  explicit GateEnv(std::string name, At at = At::kOpening, Env& base = DefaultEnv())
      : ForwardingEnv(base), name_(std::move(name)), at_(at) {}

  // Waits until a run opens the page.
  void WaitUntilReached();
  // Lets the run go on, now and every later time.
  void Release();

  Failure OpenReadable(const std::string& path, std::unique_ptr<ReadableFile>& file) override;
  Failure CreateTemporary(const std::string& target, std::unique_ptr<TemporaryFile>& file) override;

 private:
  class HeldFile;
  // Waits where `path` is the one to hold at `at`.
  void Hold(const std::string& path, At at);

  std::string name_;
  At at_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool reached_ = false, released_ = false;
};

}  // namespace orvenna::testing
