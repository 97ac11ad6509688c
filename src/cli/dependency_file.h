#pragma once
// The dependency file that --stamp writes beside its stamp, in the form
// that both make and ninja read.

#include <string>
#include <string_view>
#include <vector>

#include "report.h"

namespace orvenna {

// Appends `path` to `out` written so that make and ninja both read back
// exactly `path`: spaces and '#' after a backslash, '$' doubled, ':' after
// a backslash. With `slashSeparators` (Windows) every '\' is a separator
// and is written as '/'. Returns false, with `refused` set to the byte that
// one of the two tools cannot read back as itself there, for a path that
// cannot be written: control characters, " & ' * ; < > ? ^ ` | % = (ninja
// ends a name at some, make reads others as a recipe, a variable, a
// pattern or an order-only list), a '[' that a later ']' makes a pattern
// for make, a backslash before '#', ':' or '$' or at the end, a ':' at the
// end, a '~' at the start (make reads "~" and "~user" as a home folder) and
// a ')' at the end after a '(' (make reads "NAME(MEMBER)" as an archive
// member).
bool AppendDependencyPath(std::string& out, std::string_view path, bool slashSeparators,
                          char& refused);

// The text of the dependency file for `stamp`: the stamp depends on the
// documentation folder (so that new, removed and renamed pages count) and
// on every page read; a folder that make would read as an archive member,
// as "Docs (v2)", is named as "Docs (v2)/.". Each page also stands as a target of its own without
// a rule, so that a page deleted later does not stop make. Fails, naming the
// path and the byte, where a path cannot be written (see
// AppendDependencyPath); `text` is then incomplete.
Failure DependencyFileText(const std::string& stamp, const std::string& docFolder,
                           const std::vector<std::string>& pages, bool slashSeparators,
                           std::string& text);

}  // namespace orvenna
