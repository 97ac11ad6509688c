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

Failure GateEnv::ListFolder(const std::string& folder,
                            const std::function<void(const ListedEntry&)>& each) {
  return base_.ListFolder(folder, each);
}

Failure GateEnv::OpenReadable(const std::string& path, std::unique_ptr<ReadableFile>& file) {
  if (path.ends_with(page_)) {
    std::unique_lock held(lock_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait(held, [&] { return released_; });
  }
  return base_.OpenReadable(path, file);
}

Failure GateEnv::CreateTemporary(const std::string& target, std::unique_ptr<TemporaryFile>& file) {
  return base_.CreateTemporary(target, file);
}

Failure GateEnv::Remove(const std::string& path) {
  return base_.Remove(path);
}

Failure GateEnv::CreateFolders(const std::string& path) {
  return base_.CreateFolders(path);
}

void GateEnv::RemoveStaleTemporaries(const std::string& folder) {
  base_.RemoveStaleTemporaries(folder);
}

}  // namespace orvenna::testing
