/*
 * Implements the test helpers over std::filesystem, turning every path into UTF-8 text and back
 * through PathOf and Utf8. TempDir takes a random name under the system temporary folder and
 * removes the whole tree in its destructor. The other helpers read, write, list and change
 * attributes of single files. Reads and writes throw std::runtime_error when they fail, and the
 * platform-specific helpers return false where the platform lacks the feature.
 */
#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "env.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace orvenna::testing {

namespace fs = std::filesystem;

fs::path PathOf(std::string_view utf8) {
  // The bytes are copied unchanged into a u8string, so fs::path reads them as UTF-8 and not in the
  // narrow locale encoding.
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

TempDir::TempDir() {
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  // create_directory returns false when the name is already taken, so a clash just draws another
  // number; after 100 clashes the constructor throws.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("orvenna-test-" + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      path_ = Utf8(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  const fs::path root = PathOf(path_);
  // Restore access everywhere first, so that tests may take it away.
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
  // Adding owner rights to the root first lets this iterator list a folder that a test made
  // unreadable.
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Links are skipped because fs::permissions would change the target the link points to.
    if (!it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  // Every error goes into ignored, so the destructor never throws.
  fs::remove_all(root, ignored);
}

std::string TempDir::operator/(std::string_view name) const {
  return JoinPath(path_, name);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream is checked once after the write, so a failed open and a failed write both throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  // symlink_status does not follow links, so a dangling link still counts as existing, and an
  // error gives false.
  return fs::exists(fs::symlink_status(PathOf(path), ignored));
}

void MakeFolder(const std::string& path) {
  fs::create_directories(PathOf(path));
}

std::vector<std::string> ListNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(PathOf(folder))) {
    names.push_back(Utf8(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool TellsCaseApart(const std::string& folder) {
  const std::string lower = JoinPath(folder, "case-probe.tmp");
  const std::string upper = JoinPath(folder, "CASE-PROBE.TMP");
  WriteFile(lower, "");
  // Where the file system folds case, the upper-case name finds the file just written.
  const bool apart = !Exists(upper);
  std::error_code ignored;
  fs::remove(PathOf(lower), ignored);
  return apart;
}

std::string Native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = kSeparator;
  }
  return path;
}

void SetReadOnly(const std::string& path, bool readOnly) {
  // Only the three write bits change; read and execute bits stay as they are.
  fs::permissions(PathOf(path),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  readOnly ? fs::perm_options::remove : fs::perm_options::add);
}

bool SetHiddenAttribute(const std::string& path, bool system) {
#ifdef _WIN32
  const std::wstring wide = PathOf(path).wstring();
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         SetFileAttributesW(wide.c_str(),
                            attributes | (system ? FILE_ATTRIBUTE_SYSTEM : FILE_ATTRIBUTE_HIDDEN));
#else
  (void)path;
  (void)system;
  return false;
#endif
}

bool MakeFifo(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return false;
#else
  // Any mkfifo failure, including a name already in use, gives false.
  return ::mkfifo(path.c_str(), 0600) == 0;
#endif
}

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace orvenna::testing
