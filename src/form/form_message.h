#pragma once
// What the window tells the user after a run or a failed save: a heading,
// a short summary with one line per kind of failure or warning, and the
// full list for a details area.

#include <string>
#include <string_view>
#include <vector>

#include "report.h"

namespace orvenna {

struct FormMessage {
  std::string heading;
  // The folders, each named once, then one line per kind of failure and
  // then of warning: "<kind> (<count>): <first names>", pages named from the
  // DOC folder and SRC files from the SRC folder.
  std::vector<std::string> summary;
  // Every failure and warning, one per entry, with full paths.
  std::vector<std::string> details;

  // The heading and the summary, a line each.
  std::string plainText() const;
  // The details, a line each.
  std::string detailsText() const;
};

// A message with only a heading.
FormMessage PlainMessage(std::string_view heading);

// The message about `report` under `heading`. `docFolder` and `srcFolder`
// are named once and taken off the paths below them; an empty one is not
// named.
FormMessage ReportMessage(std::string_view heading, const Report& report,
                          std::string_view docFolder, std::string_view srcFolder);

}  // namespace orvenna
