#include "report.h"

#include <algorithm>

namespace orvenna {

std::string ShownName(std::string_view name) {
  const auto control = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  };
  if (std::none_of(name.begin(), name.end(), control)) return std::string(name);
  std::string shown = "\"";
  for (const char c : name) {
    switch (c) {
      case '\a':
        shown += "\\a";
        break;
      case '\b':
        shown += "\\b";
        break;
      case '\t':
        shown += "\\t";
        break;
      case '\n':
        shown += "\\n";
        break;
      case '\v':
        shown += "\\v";
        break;
      case '\f':
        shown += "\\f";
        break;
      case '\r':
        shown += "\\r";
        break;
      case '"':
      case '\\':
        shown += '\\';
        shown += c;
        break;
      default:
        if (control(c)) {
          // Three octal digits: unlike a hex escape, it cannot run on into
          // the digits after it.
          const auto byte = static_cast<unsigned char>(c);
          shown += '\\';
          shown += static_cast<char>('0' + (byte >> 6));
          shown += static_cast<char>('0' + ((byte >> 3) & 7));
          shown += static_cast<char>('0' + (byte & 7));
        } else {
          shown += c;
        }
    }
  }
  shown += '"';
  return shown;
}

std::string FormatFailure(const Failure& failure) {
  std::string text = failure.what + ": " + ShownName(failure.path);
  if (!failure.reason.empty()) text += ": " + failure.reason;
  return text;
}

}  // namespace orvenna
