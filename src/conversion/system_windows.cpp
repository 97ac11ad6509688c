// The system's errors on Windows: which of them the engine tells apart, and
// the system's own words for each.

#include "system_windows.h"

#include "path_windows.h"

namespace orvenna::win {

namespace {

ErrorCode CodeOf(DWORD error) {
  switch (error) {
    // Only a file that is not there. A folder on the way that is missing, a
    // drive or a share that is not (or no longer) reachable are failures:
    // a share that drops in the middle of a run must not look like pages
    // that were never written.
    case ERROR_FILE_NOT_FOUND:
      return ErrorCode::kNotFound;
    case ERROR_FILENAME_EXCED_RANGE:
      return ErrorCode::kNameTooLong;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
      return ErrorCode::kAccessDenied;
    default:
      return ErrorCode::kOther;
  }
}

}  // namespace

std::string ReasonOf(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason;
  if (length > 0 && text != nullptr) reason = Narrow(std::wstring_view(text, length));
  if (text != nullptr) LocalFree(text);
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' ||
                             reason.back() == '.' || reason.back() == ' ')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "system error " + std::to_string(error);
  return reason;
}

Failure SystemFailure(DWORD error, std::string path) {
  return Failure{CodeOf(error), {}, std::move(path), ReasonOf(error)};
}

Failure LastFailure(std::string path) {
  return SystemFailure(GetLastError(), std::move(path));
}

}  // namespace orvenna::win
