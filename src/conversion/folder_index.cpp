/*
 * Builds a folder listing from Env::ListFolder into compact records whose names sit in fixed
 * blocks, then answers lookups by ending and by upper-case name. Read() resets the index, lets the
 * listing call add() for each entry, and calls sort() only when listing succeeded. sort() orders
 * the records by name and then builds the hash table, so entries added after it are not found
 * until sort() runs again.
 */
#include "folder_index.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <tuple>

#include "names.h"

namespace orvenna {

Failure FolderIndex::Read(Env& env, const std::string& folder, FolderIndex& index) {
  // Reset first so no earlier listing mixes in; on any failure it is reset again and left empty.
  index = FolderIndex();
  Failure failure =
      env.ListFolder(folder, [&index](const ListedEntry& entry) { index.add(entry); });
  // full_ means entries were dropped, so a listing that otherwise succeeded still fails rather
  // than give an incomplete index.
  if (!failure && index.full_) {
    failure = Failure{ErrorCode::kOther, {}, folder, "too many entries in one folder"};
  }
  if (failure) {
    index = FolderIndex();
    return failure;
  }
  index.sort();
  return {};
}

void FolderIndex::add(const ListedEntry& entry) {
  if (full_) return;
  // A name is at most 255 UTF-16 units or bytes, its upper-case form a few
  // times that; anything longer is not from a real folder.
  const std::string upper = ToUpperName(entry.name);
  // Once one name is too long or the blocks would pass 65535, full_ stops every later add, and
  // Read turns that into a failure.
  if (entry.name.size() > UINT16_MAX || upper.size() > UINT16_MAX ||
      blocks_.size() >= UINT32_MAX / kBlockSize - 1) {
    full_ = true;
    return;
  }
  Record record{};
  record.nameAt = store(entry.name);
  record.nameSize = static_cast<std::uint16_t>(entry.name.size());
  record.upperAt = store(upper);
  record.upperSize = static_cast<std::uint16_t>(upper.size());
  record.kind = entry.kind;
  record.hidden = entry.hidden;
  records_.push_back(record);
  // One link anywhere makes holdsLinks() true for the whole index.
  links_ = links_ || entry.link;
}

void FolderIndex::sort() {
  const auto name = [this](const Record& r) { return text(r.nameAt, r.nameSize); };
  std::sort(records_.begin(), records_.end(),
            [&](const Record& a, const Record& b) { return name(a) < name(b); });

  // Ordered by a hash of the upper-case name, so that Find compares numbers
  // and looks at names only where the hash matches.
  byUpper_.resize(records_.size());
  for (std::uint32_t i = 0; i < byUpper_.size(); ++i) {
    const Record& r = records_[i];
    byUpper_[i] = {NameHash(text(r.upperAt, r.upperSize)), i};
  }
  std::sort(byUpper_.begin(), byUpper_.end());
}

std::uint32_t FolderIndex::store(std::string_view name) {
  assert(name.size() <= kBlockSize);
  const auto end = static_cast<std::uint32_t>(blocks_.size() * kBlockSize);
  if (end - used_ < name.size()) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
    used_ = end;
  }
  const std::uint32_t at = used_;
  // An empty name may arrive before any block exists, when blocks_.back() has nothing to point at,
  // so it is not copied.
  if (!name.empty()) std::memcpy(blocks_.back().get() + at % kBlockSize, name.data(), name.size());
  used_ += static_cast<std::uint32_t>(name.size());
  return at;
}

FolderEntry FolderIndex::operator[](size_t i) const {
  const Record& r = records_[i];
  return {text(r.nameAt, r.nameSize), text(r.upperAt, r.upperSize), r.kind, r.hidden};
}

std::vector<std::uint32_t> FolderIndex::EndingWith(std::string_view upperEnding,
                                                   bool filesOnly) const {
  std::vector<std::uint32_t> found;
  for (std::uint32_t i = 0; i < records_.size(); ++i) {
    const Record& r = records_[i];
    if (r.hidden) continue;
    // filesOnly keeps only kFile; otherwise everything but folders, so broken links and other
    // kinds are listed too.
    const bool kept = filesOnly ? r.kind == EntryKind::kFile : r.kind != EntryKind::kFolder;
    if (kept && text(r.upperAt, r.upperSize).ends_with(upperEnding)) found.push_back(i);
  }
  return found;
}

std::vector<std::uint32_t> FolderIndex::FilesEndingWith(std::string_view upperEnding) const {
  return EndingWith(upperEnding, true);
}

std::vector<std::uint32_t> FolderIndex::PagesEndingWith(std::string_view upperEnding) const {
  return EndingWith(upperEnding, false);
}

std::vector<std::uint32_t> FolderIndex::FindAll(std::string_view upper) const {
  const std::uint64_t hash = NameHash(upper);
  std::vector<std::uint32_t> found;
  for (auto it =
           std::lower_bound(byUpper_.begin(), byUpper_.end(), std::pair(hash, std::uint32_t{0}));
       it != byUpper_.end() && it->first == hash; ++it) {
    // Equal hashes do not prove equal names, so the upper-case text is compared.
    if ((*this)[it->second].upper == upper) found.push_back(it->second);
  }
  return found;  // positions come in order within one hash
}

std::optional<std::uint32_t> FolderIndex::Find(std::string_view upper) const {
  // Ordinary files first, the one named exactly so first among them, then
  // byte order (their positions).
  const auto rank = [&](std::uint32_t position) {
    const FolderEntry e = (*this)[position];
    // Tuples compare left to right: a file beats any other kind, then an exact name beats a case
    // variant, then the lower position wins, so the result does not depend on visiting order.
    return std::tuple(!e.isFile(), e.name != upper, position);
  };
  std::optional<std::uint32_t> best;
  for (const std::uint32_t position : FindAll(upper)) {
    if (!best || rank(position) < rank(*best)) best = position;
  }
  return best;
}

}  // namespace orvenna
