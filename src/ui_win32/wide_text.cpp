/*
 * Converts text between UTF-8 and UTF-16 with the Windows code-page calls. Each direction runs in
 * two passes: the first sizes the result, and the second fills it.
 */
#include "wide_text.h"

#include <windows.h>

#include <climits>

namespace orvenna {

std::wstring Widen(std::string_view text) {
  // The API counts lengths in int, so longer text comes back empty, as empty text does.
  if (text.empty() || text.size() > INT_MAX) return {};
  const int narrowLength = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), narrowLength, nullptr, 0);
  // The explicit length, not -1, means no terminating null is counted; "ab" gives a length of 2.
  std::wstring result(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), narrowLength, result.data(), length);
  return result;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int wideLength = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, result.data(), length, nullptr, nullptr);
  return result;
}

}  // namespace orvenna
