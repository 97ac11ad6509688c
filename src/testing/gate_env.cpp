/*
 * Forwards every file-system call to a base Env, but stops the calling thread at one chosen point
 * until the test thread releases it. Hold is the single waiting point: OpenReadable calls it
 * before each open, and for kReplacing CreateTemporary wraps the file so its Replace calls it.
 * reached_ and released_, guarded by lock_ and signalled through changed_, carry the handshake.
 */
#include "gate_env.h"

namespace orvenna::testing {

// A temporary file whose Replace waits at the gate first.
class GateEnv::HeldFile final : public TemporaryFile {
 public:
  HeldFile(GateEnv& gate, std::string target, std::unique_ptr<TemporaryFile> file)
      : gate_(gate), target_(std::move(target)), file_(std::move(file)) {}

  Failure Write(std::string_view bytes) override { return file_->Write(bytes); }
  Failure Truncate(std::uint64_t length) override { return file_->Truncate(length); }
  Failure Replace() override {
    gate_.Hold(target_, At::kReplacing);
    return file_->Replace();
  }
  const std::string& path() const override { return file_->path(); }

 private:
  GateEnv& gate_;
  std::string target_;
  std::unique_ptr<TemporaryFile> file_;
};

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

void GateEnv::Hold(const std::string& path, At at) {
  // Checked before locking, so paths that don't match never touch the mutex.
  if (at != at_ || !path.ends_with(name_)) return;
  std::unique_lock held(lock_);
  reached_ = true;
  changed_.notify_all();
  // The predicate means a Release made before this hold is not lost, and it lets every later hold
  // pass at once.
  changed_.wait(held, [&] { return released_; });
}

Failure GateEnv::OpenReadable(const std::string& path, std::unique_ptr<ReadableFile>& file) {
  Hold(path, At::kOpening);
  return base().OpenReadable(path, file);
}

Failure GateEnv::CreateTemporary(const std::string& target, std::unique_ptr<TemporaryFile>& file) {
  if (Failure failure = base().CreateTemporary(target, file)) return failure;
  // At kOpening the base file is returned unwrapped.
  if (at_ == At::kReplacing) file = std::make_unique<HeldFile>(*this, target, std::move(file));
  return {};
}

}  // namespace orvenna::testing
