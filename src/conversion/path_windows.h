#pragma once
// Names and paths on Windows: UTF-8 to UTF-16 and back, the \\?\ form for
// paths past MAX_PATH, the names Windows reserves, and the final path of a
// file reached through links. Windows only.

#include <windows.h>

#include <string>
#include <string_view>

#include "report.h"

namespace orvenna::win {

// UTF-16 to UTF-8. Unpaired surrogates, which Windows allows in names,
// become U+FFFD.
std::string Narrow(std::wstring_view text);

// UTF-8 to UTF-16. False for text that is not valid UTF-8: replacing the
// bad bytes could name some other file.
bool Widen(std::string_view text, std::wstring& result);

// The path as the system calls take it. A path too long for them gets the
// \\?\ form, which has no such limit but takes the path as it stands, so it
// is first made full and plain ('/' to '\', "." and ".." resolved).
// Fails for text that is not valid UTF-8.
Failure SystemPath(const std::string& path, std::wstring& result);

// Refuses a file name that Windows cannot hold, before any system call can
// take it for a device or quietly change it: a device name, a name ending
// in a dot or space (the system drops those), a character that Windows
// keeps for itself in names (':' would also name a hidden stream).
Failure CheckName(const std::string& path);

// True for an entry that is a link (a symbolic link or a junction) rather
// than a file that merely carries a reparse point, as cloud files do.
bool IsLink(const WIN32_FIND_DATAW& data);

// The file that replacing `target` replaces. A link to a file is written
// through: that is the file it points to. An existing file keeps the name
// it has, in its own letter case. A new one is `target` itself.
std::wstring Destination(const std::wstring& target);

}  // namespace orvenna::win
