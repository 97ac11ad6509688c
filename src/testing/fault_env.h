#pragma once
// Test helper: an Env that passes every operation to another one, but fails
// the Nth operation of a chosen kind, so that each failure branch of the
// engine can be reached on every platform.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "env.h"

namespace orvenna::testing {

enum class Op {
  kList,      // Env::ListFolder
  kOpen,      // Env::OpenReadable
  kRead,      // ReadableFile::Read
  kReadAt,    // ReadableFile::ReadAt
  kState,     // ReadableFile::State
  kCreate,    // Env::CreateTemporary
  kWrite,     // TemporaryFile::Write
  kTruncate,  // TemporaryFile::Truncate
  kReplace,   // TemporaryFile::Replace (closing, permissions and rename)
  kRemove,    // Env::Remove
  kCount
};

class FaultEnv final : public Env {
 public:
  explicit FaultEnv(Env& base = DefaultEnv()) : base_(base) {}

  // The `nth` (from 1) operation of kind `op` from now on fails with
  // `code` and the reason "injected fault", and with `andLater` every one
  // after it too; 0 fails none.
  void failNth(Op op, int nth, ErrorCode code = ErrorCode::kOther, bool andLater = false);
  // Runs `action` with the file's path right after the `nth` (from 1)
  // ReadableFile::Read from now on has been done, before the read returns:
  // the moment another program changes a file that is being read. Chosen
  // before a run, as failNth.
  void afterNthRead(int nth, std::function<void(const std::string& path)> action);
  // Operations of kind `op` done so far. Counting is safe from several
  // threads at once (units converted at once share the Env); choosing what
  // fails is not, and is done before a run.
  int count(Op op) const { return counts_[static_cast<size_t>(op)].load(); }
  // Bytes written through TemporaryFile::Write so far.
  std::uint64_t bytesWritten() const { return bytesWritten_.load(); }

  // Counts the operation; returns the injected failure where it is due.
  Failure step(Op op, const std::string& path);
  void addWritten(std::uint64_t bytes) { bytesWritten_ += bytes; }
  // Called after each read: runs the action where it is due.
  void readDone(const std::string& path);

  Failure ListFolder(const std::string& folder,
                     const std::function<void(const ListedEntry&)>& each) override;
  Failure OpenReadable(const std::string& path, std::unique_ptr<ReadableFile>& file) override;
  Failure CreateTemporary(const std::string& target, std::unique_ptr<TemporaryFile>& file) override;
  Failure Identify(const std::string& path, FileIdentity& identity, EntryKind& kind) override;
  Failure Remove(const std::string& path) override;
  Failure CreateFolders(const std::string& path) override;
  void RemoveStaleTemporaries(const std::string& folder) override;
  std::vector<std::string> ProgramsFolders() override { return base_.ProgramsFolders(); }

 private:
  static constexpr size_t kOps = static_cast<size_t>(Op::kCount);
  Env& base_;
  std::array<std::atomic<int>, kOps> counts_{};
  std::array<int, kOps> failAt_{};
  std::array<ErrorCode, kOps> codes_{};
  std::array<bool, kOps> andLater_{};
  std::atomic<std::uint64_t> bytesWritten_{0};
  int actionAt_ = 0;
  std::function<void(const std::string&)> action_;
};

}  // namespace orvenna::testing
