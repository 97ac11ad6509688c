#pragma once
// The two conversions between documentation pages and SRC files.

#include <functional>
#include <string_view>

#include "env.h"
#include "report.h"

namespace orvenna {

// Receives each file's result as soon as it is known. Where one is given, the
// report's `files` stays empty, so that a run over any number of units needs
// no more memory for its results.
using FileFn = std::function<void(const FileResult&)>;

// Turns every documentation unit of `docFolder` (a main page "*_Main.htm",
// letter case aside, and its companion pages) into one SRC file in
// `srcFolder`. Every unit is tried; a failing one keeps its previous SRC file
// untouched and is in the report's failures. A folder that cannot be listed
// gives one failure and nothing else. A missing companion page is normal; one
// that exists but cannot be read leaves its section out and is a failure.
// An SRC file whose bytes would not change is left alone (kUnchanged): no
// byte is written and no file made for it.
// Every file operation goes through `env`.
Report ConvertToSrc(std::string_view docFolder, std::string_view srcFolder,
                    const FileFn& onFile = {}, Env& env = DefaultEnv());

// Like ConvertToSrc, but writes nothing: each SRC file's outcome tells
// whether it is up to date (kUnchanged), would change (kStale) or is missing
// (kMissing).
Report CheckSrc(std::string_view docFolder, std::string_view srcFolder, const FileFn& onFile = {},
                Env& env = DefaultEnv());

// Turns every SRC file "*.src" of `docFolder` (letter case aside) back into a
// page beside it (PUMP.SRC gives PUMP.HTM) by dropping the line prefix where a
// line starts with it. Where two SRC files give one page name, the later in
// byte order is used and a warning says so. Stops at the first failure (the report is then not
// complete); pages written before stay, and the page that failed keeps its
// previous version.
Report ConvertToHtm(std::string_view docFolder, const FileFn& onFile = {}, Env& env = DefaultEnv());

}  // namespace orvenna
