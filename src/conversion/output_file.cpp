#include "output_file.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orvenna {

namespace {

// A failure of the temporary file, told as one of the file it stands for:
// the hidden name means nothing to whoever reads it.
Failure OfTarget(Failure failure, Operation operation, std::string_view kind,
                 const std::string& target) {
  failure.path = target;
  return Failed(std::move(failure), operation, kind);
}

// A failure of making the temporary file for the file at `target`, said of
// that file: where the target is something that is never replaced, or a
// name that the file system cannot hold, that is what is wrong with it.
Failure CreateFailure(Failure failure, std::string_view kind) {
  switch (failure.code) {
    case ErrorCode::kBadLink:
      return std::move(failure).as(
          Operation::kCreate,
          "the " + std::string(kind) + " is a link to something that is not a regular file");
    case ErrorCode::kIsFolder:
    case ErrorCode::kNotFile:
      return Failed(std::move(failure), Operation::kReplace, kind);
    case ErrorCode::kNameTooLong:
      return std::move(failure).as(
          Operation::kCreate, "the " + std::string(kind) + " name is too long for the file system");
    default:
      return Failed(std::move(failure), Operation::kCreate, kind);
  }
}

}  // namespace

Failure RefuseInput(Env& env, const std::string& path, std::string_view kind,
                    std::span<const InputFile> inputs) {
  if (inputs.empty()) return {};
  FileIdentity identity;
  EntryKind entryKind{};
  if (env.Identify(path, identity, entryKind)) return {};
  for (const InputFile& input : inputs) {
    if (input.identity == identity) {
      return Failure{ErrorCode::kOther, What(Operation::kReplace, kind), path,
                     "it is the same file as " + ShownName(input.path), Operation::kReplace};
    }
  }
  return {};
}

std::string What(Operation operation, std::string_view kind) {
  // The verb of each Operation, in the order of their values.
  static constexpr std::array<std::string_view, 6> kVerbs = {"use",    "open",  "read",
                                                             "create", "write", "replace"};
  static_assert(static_cast<size_t>(Operation::kReplace) + 1 == kVerbs.size());
  std::string text = "cannot ";
  text += kVerbs[static_cast<size_t>(operation)];
  text += ' ';
  text += kind;
  return text;
}

Failure Comparison::open() {
  Failure failure = env_.OpenReadable(path_, file_);
  if (failure) file_.reset();
  if (failure.code == ErrorCode::kNotFound) return {};
  return failure;
}

Failure Comparison::append(std::string_view bytes) {
  const std::uint64_t start = length_;
  length_ += bytes.size();
  if (!matching()) return {};
  if (!file_) {
    firstDifference_ = start;
    return {};
  }
  std::uint64_t at = start;
  while (!bytes.empty()) {
    if (at >= file_->size()) {
      firstDifference_ = at;
      return {};
    }
    const size_t want = static_cast<size_t>(
        std::min<std::uint64_t>({bytes.size(), buffer_.size(), file_->size() - at}));
    size_t got = 0;
    if (Failure failure = file_->ReadAt(at, buffer_.first(want), got)) {
      firstDifference_ = at;
      return failure;
    }
    if (got == 0) {  // the file became shorter since it was opened
      firstDifference_ = at;
      return {};
    }
    // memcmp finds out fast that the bytes match; only a difference is
    // looked for byte by byte.
    if (std::memcmp(bytes.data(), buffer_.data(), got) != 0) {
      const auto mine =
          std::mismatch(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(got),
                        buffer_.begin())
              .first;
      firstDifference_ = at + static_cast<size_t>(mine - bytes.begin());
      return {};
    }
    at += got;
    bytes.remove_prefix(got);
  }
  return {};
}

std::uint64_t Comparison::firstDifference() const {
  if (!matching()) return firstDifference_;
  return file_ ? std::min(length_, file_->size()) : 0;
}

Failure Comparison::CountLineEnds(std::uint64_t offset, std::uint64_t& lines) {
  for (std::uint64_t at = 0; at < offset;) {
    const size_t want = static_cast<size_t>(std::min<std::uint64_t>(offset - at, buffer_.size()));
    size_t got = 0;
    if (Failure failure = file_->ReadAt(at, buffer_.first(want), got)) return failure;
    if (got == 0) break;
    lines += static_cast<std::uint64_t>(
        std::count(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(got), '\n'));
    at += got;
  }
  return {};
}

void Comparison::cut(std::uint64_t length) {
  length_ = length;
  if (firstDifference_ != kNone && firstDifference_ >= length) firstDifference_ = kNone;
}

CheckedFile::CheckedFile(Env& env, std::string path, std::string_view kind, IoBuffers& buffers)
    : OutputBuffer({buffers.write.get(), kIoBufferSize}),
      kind_(kind),
      comparison_(env, std::move(path), {buffers.compare.get(), kIoBufferSize / 2}),
      crFreeBlock_(buffers.compare.get() + kIoBufferSize / 2, kIoBufferSize / 2) {}

Failure CheckedFile::open() {
  if (Failure failure = comparison_.open()) {
    if (failure.code == ErrorCode::kNameTooLong) return CreateFailure(std::move(failure), kind_);
    return Failed(std::move(failure), Operation::kRead, kind_);
  }
  return {};
}

void CheckedFile::append(std::string_view bytes) {
  if (failure_) return;
  const bool wasMatching = comparison_.matching();
  const std::uint64_t start = comparison_.length();
  if (Failure failure = comparison_.append(bytes)) {
    failure_ = Failed(std::move(failure), Operation::kRead, kind_);
    return;
  }
  if (comparison_.matching() || !comparison_.exists()) return;
  // Past the first difference: go on comparing without CR bytes, to tell a
  // file whose line ends alone were changed.
  if (wasMatching) {
    crFreeStarted_ = true;
    existingAt_ = comparison_.firstDifference();
    blockAt_ = blockLen_ = 0;
    bytes.remove_prefix(static_cast<size_t>(existingAt_ - start));
  }
  if (Failure failure = compareWithoutCr(bytes)) failure_ = std::move(failure);
}

Failure CheckedFile::nextExistingByte(bool& got, char& byte) {
  for (;;) {
    if (blockAt_ == blockLen_) {
      size_t read = 0;
      if (Failure failure = comparison_.file()->ReadAt(existingAt_, crFreeBlock_, read)) {
        return Failed(std::move(failure), Operation::kRead, kind_);
      }
      existingAt_ += read;
      blockAt_ = 0;
      blockLen_ = read;
      if (read == 0) {
        got = false;
        return {};
      }
    }
    byte = crFreeBlock_[blockAt_++];
    if (byte != '\r') {
      got = true;
      return {};
    }
  }
}

Failure CheckedFile::compareWithoutCr(std::string_view bytes) {
  for (const char c : bytes) {
    if (!crFreeMatching_) return {};
    if (c == '\r') continue;
    bool got = false;
    char theirs = 0;
    if (Failure failure = nextExistingByte(got, theirs)) return failure;
    if (!got || theirs != c) crFreeMatching_ = false;
  }
  return {};
}

void CheckedFile::cut(std::uint64_t length) {
  comparison_.cut(length);
  // A return past the first difference leaves the comparison without CR
  // bytes nothing it could trust.
  if (crFreeStarted_) crFreeMatching_ = false;
}

Failure CheckedFile::finish(FileResult& result) {
  flush();
  if (failure_) return std::move(failure_);
  if (comparison_.same()) {
    result.outcome = Outcome::kUnchanged;
    return {};
  }
  if (!comparison_.exists()) {
    result.outcome = Outcome::kMissing;
    return {};
  }
  result.outcome = Outcome::kStale;
  // The files match up to the first difference: count its line there.
  const std::uint64_t difference = comparison_.firstDifference();
  std::uint64_t line = 1;
  if (Failure failure = comparison_.CountLineEnds(difference, line)) {
    return Failed(std::move(failure), Operation::kRead, kind_);
  }
  result.differingLine = line;
  if (!crFreeStarted_) {  // one is a prefix of the other
    crFreeStarted_ = true;
    existingAt_ = difference;
    blockAt_ = blockLen_ = 0;
  }
  if (crFreeMatching_) {
    // The rest of the existing file must hold nothing but CR bytes.
    bool got = false;
    char byte = 0;
    if (Failure failure = nextExistingByte(got, byte)) return failure;
    result.lineEndsOnly = !got;
  }
  return {};
}

ReplacedFile::ReplacedFile(Env& env, std::string path, std::string_view kind, IoBuffers& buffers)
    : OutputBuffer({buffers.write.get(), kIoBufferSize}),
      env_(env),
      kind_(kind),
      copyBuffer_(buffers.compare.get(), kIoBufferSize),
      comparison_(env, std::move(path), copyBuffer_) {}

Failure ReplacedFile::open() {
  // A file that cannot be read cannot be compared; it is replaced whole. A
  // name that the file system cannot hold is said before anything is made.
  Failure failure = comparison_.open();
  if (failure.code == ErrorCode::kNameTooLong) return CreateFailure(std::move(failure), kind_);
  return {};
}

Failure ReplacedFile::catchUp(std::uint64_t length) {
  if (!temp_) {
    // A file that may not be written is not replaced either.
    if (comparison_.file() && comparison_.file()->readOnly()) {
      return Failure{ErrorCode::kAccessDenied, What(Operation::kReplace, kind_), path(),
                     "the " + std::string(kind_) + " is read-only", Operation::kReplace};
    }
    if (Failure failure = env_.CreateTemporary(comparison_.path(), temp_)) {
      return CreateFailure(std::move(failure), kind_);
    }
    tempLength_ = 0;
  }
  while (tempLength_ < length) {
    const size_t want =
        static_cast<size_t>(std::min<std::uint64_t>(length - tempLength_, copyBuffer_.size()));
    size_t got = 0;
    if (Failure failure = comparison_.file()->ReadAt(tempLength_, copyBuffer_.first(want), got)) {
      return Failed(std::move(failure), Operation::kRead, kind_);
    }
    if (got == 0) {
      return Failure{ErrorCode::kOther, What(Operation::kRead, kind_), comparison_.path(),
                     "the file changed while it was being read", Operation::kRead};
    }
    if (Failure failure = temp_->Write({copyBuffer_.data(), got})) {
      return OfTarget(std::move(failure), Operation::kWrite, kind_, path());
    }
    tempLength_ += got;
  }
  return {};
}

void ReplacedFile::append(std::string_view bytes) {
  const std::uint64_t start = length_;
  length_ += bytes.size();
  if (failure_) return;
  const bool wasMatching = comparison_.matching();
  if (Failure failure = comparison_.append(bytes)) {
    failure_ = Failed(std::move(failure), Operation::kRead, kind_);
    return;
  }
  if (comparison_.matching()) return;  // nothing differs yet: nothing to write
  // The bytes before this block match the existing file, or are in the
  // temporary file already.
  if (wasMatching) {
    if (Failure failure = catchUp(start)) {
      failure_ = std::move(failure);
      return;
    }
  }
  if (Failure failure = temp_->Write(bytes)) {
    failure_ = OfTarget(std::move(failure), Operation::kWrite, kind_, path());
    return;
  }
  tempLength_ = length_;
}

void ReplacedFile::cut(std::uint64_t length) {
  length_ = length;
  comparison_.cut(length);
  if (failure_ || !temp_ || tempLength_ <= length) return;
  if (Failure failure = temp_->Truncate(length)) {
    failure_ = OfTarget(std::move(failure), Operation::kWrite, kind_, path());
    return;
  }
  tempLength_ = length;
}

Failure ReplacedFile::commit(Outcome& outcome, std::span<const InputFile> inputs) {
  flush();
  if (failure_) return std::move(failure_);
  if (Failure failure = RefuseInput(env_, path(), kind_, inputs)) return failure;
  if (comparison_.same()) {
    temp_.reset();
    outcome = Outcome::kUnchanged;
    return {};
  }
  // Still matching here means the new file is a shorter prefix of the old.
  if (comparison_.matching()) {
    if (Failure failure = catchUp(length_)) return failure;
  } else if (!temp_) {
    if (Failure failure = catchUp(0)) return failure;
  }
  // Some file systems (network shares, FAT) refuse to replace a file that
  // is still open.
  comparison_.close();
  if (Failure failure = temp_->Replace()) {
    return OfTarget(std::move(failure), Operation::kReplace, kind_, path());
  }
  temp_.reset();
  outcome = Outcome::kWritten;
  return {};
}

Failure WriteWholeFile(Env& env, const std::string& path, std::string_view kind,
                       std::string_view bytes) {
  std::unique_ptr<TemporaryFile> temp;
  if (Failure failure = env.CreateTemporary(path, temp)) {
    return CreateFailure(std::move(failure), kind);
  }
  if (Failure failure = temp->Write(bytes)) {
    return OfTarget(std::move(failure), Operation::kWrite, kind, path);
  }
  if (Failure failure = temp->Replace()) {
    return OfTarget(std::move(failure), Operation::kReplace, kind, path);
  }
  return {};
}

}  // namespace orvenna
