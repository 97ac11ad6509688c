// Names and paths on Windows. Every name goes through the UTF-16 API, never
// the ANSI code page.

#include "path_windows.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "names.h"
#include "system_windows.h"

namespace orvenna::win {

namespace {

// Longest path the system takes without the \\?\ form: MAX_PATH less room
// for a file name of 8.3 in a folder, which is the limit for folders.
constexpr size_t kShortPathLimit = MAX_PATH - 12;

bool IsAsciiSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

// True for a path that names its drive or share and its folders from the
// top: "C:\x", "C:/x", "\\server\share\x".
bool IsFullPath(std::wstring_view path) {
  if (path.size() >= 3 && path[1] == L':' && IsAsciiSeparator(path[2])) return true;
  return path.size() >= 2 && IsAsciiSeparator(path[0]) && IsAsciiSeparator(path[1]);
}

// The last part of a path: the name of the file or folder it leads to.
std::string_view LastName(std::string_view path) {
  const size_t separator = path.find_last_of("\\/");
  std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
  // "C:name" names a file in the current folder of drive C.
  if (separator == std::string_view::npos && name.size() >= 2 && name[1] == ':') {
    name.remove_prefix(2);
  }
  return name;
}

// Names that Windows takes for a device in every folder, whatever follows
// their first dot. COM and LPT count with the digits 1 to 9 and with the
// superscripts 1, 2 and 3.
bool IsDeviceName(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN",    "AUX",
                                                               "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view device : kDevices) {
    if (SameIgnoringAsciiCase(base, device)) return true;
  }
  if (base.size() < 4) return false;
  const std::string_view stem = base.substr(0, 3);
  if (!SameIgnoringAsciiCase(stem, "COM") && !SameIgnoringAsciiCase(stem, "LPT")) return false;
  const std::string_view number = base.substr(3);
  if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

// The path without the \\?\ form, where it is short enough for that.
std::wstring Plain(std::wstring path) {
  if (path.starts_with(LR"(\\?\UNC\)")) {
    if (path.size() - 6 < kShortPathLimit) return LR"(\\)" + path.substr(8);
  } else if (path.starts_with(LR"(\\?\)")) {
    if (path.size() - 4 < kShortPathLimit) return path.substr(4);
  }
  return path;
}

// The final path of the file or folder that `path` leads to, links
// followed, in its own letter case. Empty when there is none.
std::wstring FinalPath(const std::wstring& path) {
  const Handle handle(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return {};
  std::wstring result(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle.get(), result.data(), static_cast<DWORD>(result.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    const bool fits = length < result.size();
    result.resize(length);  // if it does not fit: the size needed, with the final zero
    if (fits) return Plain(std::move(result));
  }
}

// The full path of `path`, made from the current folder, without looking
// at the file system.
std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    const bool fits = length < full.size();
    full.resize(length);
    if (fits) return Plain(std::move(full));
  }
}

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && a.size() <= static_cast<size_t>(std::numeric_limits<int>::max()) &&
         CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int wideLength = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(std::max(length, 0)), '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, result.data(), length, nullptr,
                        nullptr);
  }
  return result;
}

// UTF-8 to UTF-16. False for text that is not valid UTF-8: replacing the
// bad bytes could name some other file.
bool Widen(std::string_view text, std::wstring& result) {
  result.clear();
  if (text.empty()) return true;
  if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  const int narrowLength = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), narrowLength, nullptr, 0);
  if (length <= 0) return false;
  result.resize(static_cast<size_t>(length));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), narrowLength,
                             result.data(), length) == length;
}

Failure SystemPath(const std::string& path, std::wstring& result) {
  if (!Widen(path, result)) {
    return Failure{ErrorCode::kOther, {}, path, "the path is not valid UTF-8"};
  }
  if (result.starts_with(LR"(\\?\)") || result.starts_with(LR"(\\.\)")) return {};
  if (result.size() < kShortPathLimit && IsFullPath(result)) return {};
  const DWORD needed = GetFullPathNameW(result.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};  // the call that uses it will say what is wrong
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(result.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return {};
  full.resize(length);
  if (full.size() < kShortPathLimit) return {};
  if (full.starts_with(LR"(\\?\)") || full.starts_with(LR"(\\.\)")) {
    result = std::move(full);
  } else if (full.starts_with(LR"(\\)")) {
    result = LR"(\\?\UNC\)" + full.substr(2);
  } else {
    result = LR"(\\?\)" + full;
  }
  return {};
}

Failure CheckName(const std::string& path) {
  const std::string_view name = LastName(path);
  if (name.empty() || name == "." || name == "..") return {};
  if (IsDeviceName(name)) {
    return Failure{ErrorCode::kReservedName, {}, path, "a name that Windows reserves for a device"};
  }
  if (name.back() == '.' || name.back() == ' ') {
    return Failure{ErrorCode::kReservedName,
                   {},
                   path,
                   "a name that Windows cannot hold (it ends in a dot or space)"};
  }
  for (const char c : name) {
    if ((c >= 0 && c < ' ') || std::string_view(R"(<>:"|?*)").find(c) != std::string_view::npos) {
      return Failure{
          ErrorCode::kReservedName,
          {},
          path,
          R"(a name that Windows cannot hold (it contains a control character or one of < > : " | ? *))"};
    }
  }
  return {};
}

bool IsLink(const WIN32_FIND_DATAW& data) {
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         IsReparseTagNameSurrogate(data.dwReserved0);
}

std::wstring Destination(const std::wstring& target) {
  const std::wstring final = FinalPath(target);
  if (final.empty()) return target;
  if (!SameIgnoringCase(final, FullPath(target))) return final;  // reached through a link
  const size_t separator = target.find_last_of(L"\\/");
  const size_t finalSeparator = final.find_last_of(L"\\/");
  return target.substr(0, separator == std::wstring::npos ? 0 : separator + 1) +
         final.substr(finalSeparator == std::wstring::npos ? 0 : finalSeparator + 1);
}

}  // namespace orvenna::win
