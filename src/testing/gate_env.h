#pragma once
// Test helper: the file system, but opening a page of a given name waits
// until the test lets it go on, so that a run can be held in the middle of
// a unit.

#include <condition_variable>
#include <mutex>
#include <string>

#include "env.h"

namespace orvenna::testing {

class GateEnv final : public Env {
 public:
  explicit GateEnv(std::string page, Env& base = DefaultEnv())
      : base_(base), page_(std::move(page)) {}

  // Waits until a run opens the page.
  void WaitUntilReached();
  // Lets the run go on, now and every later time.
  void Release();

  Failure ListFolder(const std::string& folder,
                     const std::function<void(const ListedEntry&)>& each) override;
  Failure OpenReadable(const std::string& path, std::unique_ptr<ReadableFile>& file) override;
  Failure CreateTemporary(const std::string& target, std::unique_ptr<TemporaryFile>& file) override;
  Failure Remove(const std::string& path) override;
  Failure CreateFolders(const std::string& path) override;
  void RemoveStaleTemporaries(const std::string& folder) override;

 private:
  Env& base_;
  std::string page_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool reached_ = false, released_ = false;
};

}  // namespace orvenna::testing
