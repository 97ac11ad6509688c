#include "output_file.h"

#include <algorithm>

namespace orvenna {

namespace {

// A failure of the temporary file, told as one of the file it stands for:
// the hidden name means nothing to whoever reads it.
Failure OfTarget(Failure failure, std::string_view what, const std::string& target) {
  failure.path = target;
  return std::move(failure).as(what);
}

}  // namespace

std::string What(std::string_view verb, std::string_view kind) {
  std::string text(verb);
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
    const auto [mine, theirs] = std::mismatch(
        bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(got), buffer_.begin());
    const auto same = static_cast<size_t>(mine - bytes.begin());
    if (same < got) {
      firstDifference_ = at + same;
      return {};
    }
    at += got;
    bytes.remove_prefix(got);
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
      comparison_(env, std::move(path), {buffers.compare.get(), kIoBufferSize}) {}

Failure CheckedFile::open() {
  if (Failure failure = comparison_.open())
    return std::move(failure).as(What("cannot read", kind_));
  return {};
}

void CheckedFile::append(std::string_view bytes) {
  if (failure_) return;
  if (Failure failure = comparison_.append(bytes))
    failure_ = std::move(failure).as(What("cannot read", kind_));
}

void CheckedFile::cut(std::uint64_t length) {
  comparison_.cut(length);
}

Failure CheckedFile::finish(Outcome& outcome) {
  flush();
  if (failure_) return std::move(failure_);
  outcome = comparison_.same()     ? Outcome::kUnchanged
            : comparison_.exists() ? Outcome::kStale
                                   : Outcome::kMissing;
  return {};
}

ReplacedFile::ReplacedFile(Env& env, std::string path, std::string_view kind, IoBuffers& buffers)
    : OutputBuffer({buffers.write.get(), kIoBufferSize}),
      env_(env),
      kind_(kind),
      copyBuffer_(buffers.compare.get(), kIoBufferSize),
      comparison_(env, std::move(path), copyBuffer_) {}

Failure ReplacedFile::open() {
  // A file that cannot be read cannot be compared; it is replaced whole.
  [[maybe_unused]] Failure ignored = comparison_.open();
  return {};
}

Failure ReplacedFile::catchUp(std::uint64_t length) {
  if (!temp_) {
    if (Failure failure = env_.CreateTemporary(comparison_.path(), temp_)) {
      return std::move(failure).as(What("cannot create", kind_));
    }
    tempLength_ = 0;
  }
  while (tempLength_ < length) {
    const size_t want =
        static_cast<size_t>(std::min<std::uint64_t>(length - tempLength_, copyBuffer_.size()));
    size_t got = 0;
    if (Failure failure = comparison_.file()->ReadAt(tempLength_, copyBuffer_.first(want), got)) {
      return std::move(failure).as(What("cannot read", kind_));
    }
    if (got == 0) {
      return Failure{ErrorCode::kOther, What("cannot read", kind_), comparison_.path(),
                     "the file changed while it was being read"};
    }
    if (Failure failure = temp_->Write({copyBuffer_.data(), got})) {
      return OfTarget(std::move(failure), What("cannot write", kind_), path());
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
    failure_ = std::move(failure).as(What("cannot read", kind_));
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
    failure_ = OfTarget(std::move(failure), What("cannot write", kind_), path());
    return;
  }
  tempLength_ = length_;
}

void ReplacedFile::cut(std::uint64_t length) {
  length_ = length;
  comparison_.cut(length);
  if (failure_ || !temp_ || tempLength_ <= length) return;
  if (Failure failure = temp_->Truncate(length)) {
    failure_ = OfTarget(std::move(failure), What("cannot write", kind_), path());
    return;
  }
  tempLength_ = length;
}

Failure ReplacedFile::commit(Outcome& outcome) {
  flush();
  if (failure_) return std::move(failure_);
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
  if (Failure failure = temp_->Replace()) {
    return OfTarget(std::move(failure), What("cannot replace", kind_), path());
  }
  temp_.reset();
  outcome = Outcome::kWritten;
  return {};
}

}  // namespace orvenna
