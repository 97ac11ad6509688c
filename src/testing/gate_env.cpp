#include "gate_env.h"

namespace orvenna::testing {

void GateEnv::WaitUntilReached() {
  std::unique_lock held(lock_);
  changed_.wait(held, [&] { return reached_; });
}

void GateEnv::Release() {
  {
    const std::lock_guard held(lock_);
    released_ = true;
  }
  changed_.notify_all();
}

Failure GateEnv::OpenReadable(const std::string& path, std::unique_ptr<ReadableFile>& file) {
  if (path.ends_with(page_)) {
    std::unique_lock held(lock_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait(held, [&] { return released_; });
  }
  return base().OpenReadable(path, file);
}

}  // namespace orvenna::testing
