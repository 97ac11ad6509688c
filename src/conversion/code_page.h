#pragma once
// Text in the system's 8-bit code page, where the system has one besides
// UTF-8: the ANSI code page on Windows (unless that is UTF-8 itself). POSIX
// has none: text files hold bytes, which are taken as they are.

#include <optional>
#include <string>
#include <string_view>

namespace orvenna {

// `bytes` read in the system's code page, as UTF-8. Nothing where there is
// no such code page, or the bytes are no text in it.
std::optional<std::string> CodePageToUtf8(std::string_view bytes);

// `text` (UTF-8) in the system's code page. Nothing where there is no such
// code page, `text` is not valid UTF-8, or a character of it has no exact
// form in the code page (no look-alike is put in its place).
std::optional<std::string> Utf8ToCodePage(std::string_view text);

}  // namespace orvenna
