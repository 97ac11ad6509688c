#pragma once
// The two folder paths kept between runs in "settings.ini": two lines, the
// documentation folder and then the SRC folder, each exactly as typed.

#include <cstddef>
#include <string>
#include <string_view>

#include "env.h"
#include "report.h"

namespace orvenna {

inline constexpr std::string_view kSettingsName = "settings.ini";

// The longest line taken from the file; a longer one (no path is that long)
// is read as empty, without being held.
inline constexpr size_t kLongestSettingsLine = 64 * 1024;

struct Folders {
  std::string doc;
  std::string src;
};

// How the lines of a settings file are written.
enum class SettingsEncoding {
  kUndecided,  // no file, or ASCII only: read the same either way
  kUtf8,       // UTF-8; also bytes that are not, where the system has no other code page
  kCodePage,   // the system's 8-bit code page (the ANSI code page on Windows)
};

// What LoadFolders found: the lines as text for the window (UTF-8), the
// lines as the file held them, and how they were written.
struct LoadedFolders {
  Folders text;
  Folders bytes;
  SettingsEncoding encoding = SettingsEncoding::kUndecided;
};

// Reads "settings.ini" in `folder`: the first line is the doc folder, the
// second the SRC folder; lines after the second are ignored. Stops at the
// first failure (no file, no access, no first line, no second line): a
// line not read is empty. A line longer than kLongestSettingsLine is empty.
// Lines that are not valid UTF-8 are read in the system's code page where
// there is one (both lines then, the file being in that code page); where
// there is none, or they are no text in it, their text is their bytes.
LoadedFolders LoadFolders(std::string_view folder, Env& env = DefaultEnv());

// Writes "settings.ini" in `folder` from the texts `folders` (UTF-8): two
// lines, each ending in CR LF, also when the texts are empty. A text that
// is still the one `loaded` read is written as the file held it, so that a
// file loaded and saved without change keeps every byte. The file keeps the
// encoding it had; a new file (or one of ASCII only), or one in the system's
// code page whose texts no longer fit that, is written in the system's code
// page where every character fits, in UTF-8 otherwise. The previous file is
// replaced only by a complete new one; a settings file that is a link to a
// file is written through. On failure the previous file stays and the
// failure is returned.
Failure SaveFolders(std::string_view folder, const Folders& folders,
                    const LoadedFolders& loaded = {}, Env& env = DefaultEnv());

}  // namespace orvenna
