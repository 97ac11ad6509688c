#pragma once
// One listing of a folder, taken once per run and looked up by upper-case
// name.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "env.h"

namespace orvenna {

// One entry of a folder: a view into the FolderIndex that it came from.
struct FolderEntry {
  std::string_view name;
  std::string_view upper;  // the name in upper case
  EntryKind kind = EntryKind::kOther;
  bool hidden = false;  // a dot name, or on Windows the hidden or system attribute

  bool isFile() const { return kind == EntryKind::kFile; }
};

// The entries of a folder in byte order of names, with a lookup by
// upper-case name that ignores the letter case of the real names. Hidden
// entries are kept and marked: no listing by ending takes them, but a name
// looked up finds them, so that a page asked for by its name is read
// whatever its attributes. Kept compact: about 30 bytes besides the names
// for each entry.
class FolderIndex {
 public:
  // Lists `folder` through `env` into `index`. On failure `index` is empty.
  static Failure Read(Env& env, const std::string& folder, FolderIndex& index);

  // Adds one entry. Read() calls it for each entry and then sort().
  void add(const ListedEntry& entry);
  // Puts the entries added so far in byte order and readies Find().
  void sort();

  size_t size() const { return records_.size(); }
  // True when any of the entries is a link.
  bool holdsLinks() const { return links_; }
  FolderEntry operator[](size_t i) const;

  // The positions of the ordinary files that are not hidden and whose
  // upper-case names end with `upperEnding`, in byte order of names.
  std::vector<std::uint32_t> FilesEndingWith(std::string_view upperEnding) const;
  // The same, but with every entry that is no folder: also broken links and
  // what is neither file nor folder, which are meant as files but cannot be
  // read as such. Hidden entries are left out here too.
  std::vector<std::uint32_t> PagesEndingWith(std::string_view upperEnding) const;

  // The position of the entry whose upper-case name is `upper`: among
  // ordinary files the one named exactly `upper`, else the first in byte
  // order; an entry that is no ordinary file only where no ordinary file has
  // that name.
  std::optional<std::uint32_t> Find(std::string_view upper) const;

  // The positions of every entry whose upper-case name is `upper`, in byte
  // order of names.
  std::vector<std::uint32_t> FindAll(std::string_view upper) const;

 private:
  struct Record {
    std::uint32_t nameAt;
    std::uint32_t upperAt;
    std::uint16_t nameSize;
    std::uint16_t upperSize;
    EntryKind kind;
    bool hidden;
  };

  // Names are kept in blocks that never move, so that growing the index
  // never holds two copies of it; a name never spans two blocks.
  static constexpr std::uint32_t kBlockSize = 64 * 1024;

  std::string_view text(std::uint32_t at, std::uint16_t size) const {
    return std::string_view(blocks_[at / kBlockSize].get() + at % kBlockSize, size);
  }
  // The entries whose upper-case names end with `upperEnding`: ordinary
  // files only, or everything but folders.
  std::vector<std::uint32_t> EndingWith(std::string_view upperEnding, bool filesOnly) const;
  // Stores `name` and returns where it is.
  std::uint32_t store(std::string_view name);

  std::vector<std::unique_ptr<char[]>> blocks_;  // every name and its upper-case form
  std::uint32_t used_ = 0;                       // position after the last name stored
  std::deque<Record> records_;                   // in byte order of names once sorted
  // Hashes of the upper-case names with their positions, in order.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> byUpper_;
  bool full_ = false;  // more names than the index can hold
  bool links_ = false;
};

}  // namespace orvenna
