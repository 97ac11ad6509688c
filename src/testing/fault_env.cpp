/*
 * Wraps another Env so that each operation with an Op kind first passes through FaultEnv::step,
 * which counts it per kind and may return an injected failure instead of calling the base. Files
 * opened or created are wrapped in FaultReadable or FaultTemporary, which hold a reference to the
 * env and count their reads, writes and replacements in the same counters. The env must therefore
 * outlive every file it hands out. Identify, CreateFolders and RemoveStaleTemporaries pass
 * straight through.
 */
#include "fault_env.h"

#include <utility>

namespace orvenna::testing {
namespace {

// Wraps a file opened through the env: size and readOnly are passed on uncounted, while Read,
// ReadAt and State each go through step first.
class FaultReadable final : public ReadableFile {
 public:
  FaultReadable(FaultEnv& env, std::unique_ptr<ReadableFile> base, std::string path)
      : env_(env), base_(std::move(base)), path_(std::move(path)) {}
  std::uint64_t size() const override { return base_->size(); }
  bool readOnly() const override { return base_->readOnly(); }
  // An injected failure returns before the base is read, leaving buffer and got untouched.
  // Otherwise readDone runs after the base read, whether that read succeeded or not, so an
  // afterNthRead action sees the file just after its bytes were taken.
  Failure Read(std::span<char> buffer, size_t& got) override {
    if (Failure failure = env_.step(Op::kRead, path_)) return failure;
    Failure failure = base_->Read(buffer, got);
    env_.readDone(path_);
    return failure;
  }
  Failure ReadAt(std::uint64_t offset, std::span<char> buffer, size_t& got) override {
    if (Failure failure = env_.step(Op::kReadAt, path_)) return failure;
    return base_->ReadAt(offset, buffer, got);
  }
  Failure State(FileState& state) override {
    if (Failure failure = env_.step(Op::kState, path_)) return failure;
    return base_->State(state);
  }

 private:
  FaultEnv& env_;
  std::unique_ptr<ReadableFile> base_;
  std::string path_;
};

class FaultTemporary final : public TemporaryFile {
 public:
  FaultTemporary(FaultEnv& env, std::unique_ptr<TemporaryFile> base)
      : env_(env), base_(std::move(base)) {}
  // The size is added to bytesWritten before the base write, so the bytes of a write that then
  // fails in the base are still counted; an injected failure counts none.
  Failure Write(std::string_view bytes) override {
    if (Failure failure = env_.step(Op::kWrite, path())) return failure;
    env_.addWritten(bytes.size());
    return base_->Write(bytes);
  }
  Failure Truncate(std::uint64_t length) override {
    if (Failure failure = env_.step(Op::kTruncate, path())) return failure;
    return base_->Truncate(length);
  }
  Failure Replace() override {
    if (Failure failure = env_.step(Op::kReplace, path())) return failure;
    return base_->Replace();
  }
  const std::string& path() const override { return base_->path(); }

 private:
  FaultEnv& env_;
  std::unique_ptr<TemporaryFile> base_;
};

}  // namespace

// failAt_ holds an absolute count: with 3 writes already done, failNth(kWrite, 2) sets 5, so the
// 4th write passes and the 5th fails.
void FaultEnv::failNth(Op op, int nth, ErrorCode code, bool andLater) {
  const auto i = static_cast<size_t>(op);
  failAt_[i] = nth == 0 ? 0 : counts_[i].load() + nth;
  codes_[i] = code;
  andLater_[i] = andLater;
}

void FaultEnv::afterNthRead(int nth, std::function<void(const std::string& path)> action) {
  actionAt_ = count(Op::kRead) + nth;
  action_ = std::move(action);
}

void FaultEnv::readDone(const std::string& path) {
  if (action_ && count(Op::kRead) == actionAt_) action_(path);
}

// Every call is counted, failed or not, so n is this call's number since construction. With failAt
// 5 and andLater false only call 5 fails; with andLater, calls 5 and on fail.
Failure FaultEnv::step(Op op, const std::string& path) {
  const auto i = static_cast<size_t>(op);
  const int n = counts_[i].fetch_add(1) + 1;
  if (failAt_[i] == 0 || n < failAt_[i] || (n > failAt_[i] && !andLater_[i])) {
    return {};
  }
  return Failure{codes_[i], {}, path, "injected fault"};
}

Failure FaultEnv::ListFolder(const std::string& folder,
                             const std::function<void(const ListedEntry&)>& each) {
  if (Failure failure = step(Op::kList, folder)) return failure;
  return base_.ListFolder(folder, each);
}

// A failure of the base's own open is returned as it is; on success the file is wrapped so that
// its reads are counted too.
Failure FaultEnv::OpenReadable(const std::string& path, std::unique_ptr<ReadableFile>& file) {
  if (Failure failure = step(Op::kOpen, path)) return failure;
  std::unique_ptr<ReadableFile> base;
  if (Failure failure = base_.OpenReadable(path, base)) return failure;
  file = std::make_unique<FaultReadable>(*this, std::move(base), path);
  return {};
}

Failure FaultEnv::CreateTemporary(const std::string& target, std::unique_ptr<TemporaryFile>& file) {
  if (Failure failure = step(Op::kCreate, target)) return failure;
  std::unique_ptr<TemporaryFile> base;
  if (Failure failure = base_.CreateTemporary(target, base)) return failure;
  file = std::make_unique<FaultTemporary>(*this, std::move(base));
  return {};
}

// No Op kind exists for this or the next two calls, so they are never counted or failed.
Failure FaultEnv::Identify(const std::string& path, FileIdentity& identity, EntryKind& kind) {
  return base_.Identify(path, identity, kind);
}

Failure FaultEnv::Remove(const std::string& path) {
  if (Failure failure = step(Op::kRemove, path)) return failure;
  return base_.Remove(path);
}

Failure FaultEnv::CreateFolders(const std::string& path) {
  return base_.CreateFolders(path);
}

void FaultEnv::RemoveStaleTemporaries(const std::string& folder) {
  base_.RemoveStaleTemporaries(folder);
}

}  // namespace orvenna::testing
