#pragma once
// Text between the form (UTF-8) and the Windows API (UTF-16).

#include <string>
#include <string_view>

namespace orvenna {

// UTF-8 to UTF-16; bytes that are not UTF-8 become U+FFFD.
std::wstring Widen(std::string_view text);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view text);

}  // namespace orvenna
