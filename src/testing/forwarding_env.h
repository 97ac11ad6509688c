/*
 * Forwards every Env operation unchanged to the base given at construction. Derived test
 * environments override only the calls they alter and reach the wrapped Env through base(). The
 * base is held by reference, so it must outlive this object.
 */
#pragma once
// Test helper: an Env that passes every operation to another one. Test
// environments derive from it and override only what they change.

#include "env.h"

namespace orvenna::testing {

class ForwardingEnv : public Env {
 public:
  explicit ForwardingEnv(Env& base = DefaultEnv()) : base_(base) {}

  Failure ListFolder(const std::string& folder,
                     const std::function<void(const ListedEntry&)>& each) override {
    return base_.ListFolder(folder, each);
  }
  Failure OpenReadable(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    return base_.OpenReadable(path, file);
  }
  Failure CreateTemporary(const std::string& target,
                          std::unique_ptr<TemporaryFile>& file) override {
    return base_.CreateTemporary(target, file);
  }
  Failure Identify(const std::string& path, FileIdentity& identity, EntryKind& kind) override {
    return base_.Identify(path, identity, kind);
  }
  Failure Remove(const std::string& path) override { return base_.Remove(path); }
  Failure CreateFolders(const std::string& path) override { return base_.CreateFolders(path); }
  void RemoveStaleTemporaries(const std::string& folder) override {
    base_.RemoveStaleTemporaries(folder);
  }
  std::vector<std::string> ProgramsFolders() override { return base_.ProgramsFolders(); }

 protected:
  // Lets an override call the wrapped Env for the part of an operation it leaves unchanged.
  Env& base() { return base_; }

 private:
  Env& base_;
};

}  // namespace orvenna::testing
