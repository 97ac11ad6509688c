#pragma once
// Test helper: temporary folders and whole-file reads and writes, with
// paths as UTF-8 text on every platform.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "names.h"

namespace orvenna::testing {

// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& path() const { return path_; }
  // The path of `name` inside the folder, joined as the engine joins it.
  std::string operator/(std::string_view name) const;

 private:
  std::string path_;
};

// A path given as UTF-8 text, and back.
std::filesystem::path PathOf(std::string_view utf8);
std::string Utf8(const std::filesystem::path& path);
// `path`, written with '/', with the platform's separator.
std::string Native(std::string path);

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
void MakeFolder(const std::string& path);
// The names in a folder, dot files included, in byte order.
std::vector<std::string> ListNames(const std::string& folder);
// Whether names that differ only in letter case are two files in `folder`.
bool TellsCaseApart(const std::string& folder);
// Takes away (or gives back) write permission: on Windows the read-only
// attribute.
void SetReadOnly(const std::string& path, bool readOnly);

// Gives the file the hidden attribute, or with `system` the system
// attribute; false where the platform has neither (POSIX hides by a dot).
bool SetHiddenAttribute(const std::string& path, bool system);

// Makes a FIFO (a named pipe) at `path`; false where the platform has none.
bool MakeFifo(const std::string& path);

// Joins lines, each followed by CR LF.
std::string CrLfLines(const std::vector<std::string>& lines);

}  // namespace orvenna::testing
