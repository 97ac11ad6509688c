#pragma once
// Helpers for tests: temporary folders and whole-file reads and writes.

#include <string>
#include <string_view>
#include <vector>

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
  // The path of `name` inside the folder.
  std::string operator/(std::string_view name) const;

 private:
  std::string path_;
};

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// The names in a folder, dot files included, in byte order.
std::vector<std::string> ListNames(const std::string& folder);

// Joins lines, each followed by CR LF.
std::string CrLfLines(const std::vector<std::string>& lines);

}  // namespace orvenna::testing
