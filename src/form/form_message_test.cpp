/*
 * Tests ReportMessage: summary lines grouped by kind with counts and short names, the order of
 * failures and warnings, the plain and details texts, and quoting of names that hold control or
 * hidden characters. Paths are built with JoinPath, so the expectations hold whatever the
 * platform's separator.
 */
#include "form_message.h"

#include <gtest/gtest.h>

#include "env.h"
#include "names.h"

namespace orvenna {
namespace {

// Relative folders, joined with the platform's separator.
const std::string kDoc = JoinPath("home", "docs");
const std::string kSrc = JoinPath("home", "src");
std::string InDoc(std::string_view name) {
  return JoinPath(kDoc, name);
}
std::string InSrc(std::string_view name) {
  return JoinPath(kSrc, name);
}
// The error code is always kOther here. Grouping reads only the what, the path and the reason.
Failure Failed(std::string what, std::string path, std::string reason) {
  return Failure{ErrorCode::kOther, std::move(what), std::move(path), std::move(reason)};
}

// Reports as a run gives them, and the summary lines the user reads first:
// one per kind, failures before warnings, with counts and the first names
// from their folder; a rare kind is never hidden behind a common one.
TEST(FormMessageTest, GroupsFailuresAndWarningsByKind) {
  // Each case gives a report and the summary lines expected after the two folder lines.
  const struct {
    const char* name;
    Report report;
    std::vector<std::string> kinds;  // the summary after the two folder lines
  } cases[] = {
      {"nothing to say", {}, {}},
      {"one warning of each shape",
       Report{{},
              {},
              {"page belongs to no unit: " + InDoc("Pump_Alarms.htm"),
               "placeholder not rewritten in line 12: " + InDoc("Unit10_Main.htm"),
               "page differs only in letter case from the one used (Pump_ALARM.HTM): " +
                   InDoc("pump_alarm.htm"),
               "no unit for generated SRC file: " + InSrc("OLD.SRC"),
               InDoc("PUMP_MAIN.HTM") + " and " + InDoc("Pump_Main.htm") +
                   " both give PUMP.SRC; the later one is used",
               "output name differs only in Unicode normalisation from another (KU\u0308HLUNG.SRC, "
               "from Ku\u0308hlung_Main.htm): " +
                   InDoc("K\u00FChlung_Main.htm")},
              true},
       {"warning: page belongs to no unit (1): Pump_Alarms.htm",
        "warning: placeholder not rewritten (1): Unit10_Main.htm, line 12",
        "warning: page differs only in letter case from the one used (1): pump_alarm.htm "
        "(Pump_ALARM.HTM)",
        "warning: no unit for generated SRC file (1): OLD.SRC",
        "warning: two main pages give one SRC file, the later one is used (1): PUMP_MAIN.HTM and "
        "Pump_Main.htm",
        "warning: output name differs only in Unicode normalisation from another (1): "
        "K\u00FChlung_Main.htm (KU\u0308HLUNG.SRC, from Ku\u0308hlung_Main.htm)"}},
      {"many of one kind and one rare",
       Report{{},
              {},
              {"page belongs to no unit: " + InDoc("A_Alarms.htm"),
               "page belongs to no unit: " + InDoc("B_Alarms.htm"),
               "page starts with a byte order mark: " + InDoc("Bom_Main.htm"),
               "page belongs to no unit: " + InDoc("C_Alarms.htm"),
               "page belongs to no unit: " + InDoc("D_Alarms.htm"),
               "placeholder not rewritten in line 1 and 2 more lines: " + InDoc("U_Main.htm")},
              true},
       {"warning: page belongs to no unit (4): A_Alarms.htm, B_Alarms.htm, C_Alarms.htm, ...",
        "warning: page starts with a byte order mark (1): Bom_Main.htm",
        "warning: placeholder not rewritten (1): U_Main.htm, line 1 and 2 more lines"}},
      {"failures by what and reason, before warnings",
       Report{{},
              {Failed("cannot read page", InDoc("Pump_Main.htm"), "Permission denied"),
               Failed("cannot replace SRC file", InSrc("VALVE.SRC"), "Read-only file system"),
               Failed("cannot read page", InDoc("Gate_Main.htm"), "Permission denied"),
               Failed("cannot read page", InDoc("Flap_Main.htm"), "Input/output error")},
              {"page belongs to no unit: " + InDoc("X_Alarms.htm")},
              true},
       {"cannot read page, Permission denied (2): Pump_Main.htm, Gate_Main.htm",
        "cannot replace SRC file, Read-only file system (1): VALVE.SRC",
        "cannot read page, Input/output error (1): Flap_Main.htm",
        "warning: page belongs to no unit (1): X_Alarms.htm"}},
      {"paths outside both folders stay whole; a folder itself too",
       Report{{},
              {Failed("cannot use SRC folder", kSrc, "No such file or directory"),
               Failed("cannot list folder", JoinPath("elsewhere", "x"), "")},
              {},
              false},
       {"cannot use SRC folder, No such file or directory (1): " + kSrc,
        "cannot list folder (1): " + JoinPath("elsewhere", "x")}},
  };
  // The cases cover each warning shape AddWarning tells apart. "many of one kind" counts 4 but
  // keeps three names, then ", ..."; the byte-order-mark kind stays second because it was seen
  // second. Same what with different reasons gives separate failure lines. kSrc itself equals the
  // folder, so it is shown whole.
  for (const auto& c : cases) {
    // Both folders are given, so every summary starts with the two folder lines built below.
    const FormMessage message = ReportMessage("Heading:", c.report, kDoc, kSrc);
    EXPECT_EQ(message.heading, "Heading:");
    std::vector<std::string> expected{"DOC folder: " + kDoc, "SRC folder: " + kSrc};
    expected.insert(expected.end(), c.kinds.begin(), c.kinds.end());
    EXPECT_EQ(message.summary, expected) << c.name;
    // The details hold every entry, whole, a line each.
    ASSERT_EQ(message.details.size(), c.report.failures.size() + c.report.warnings.size())
        << c.name;
    for (size_t i = 0; i < c.report.failures.size(); ++i) {
      EXPECT_EQ(message.details[i], FormatFailure(c.report.failures[i])) << c.name;
    }
    for (size_t i = 0; i < c.report.warnings.size(); ++i) {
      // Warnings follow all failures in the details, each prefixed "warning: ".
      EXPECT_EQ(message.details[c.report.failures.size() + i], "warning: " + c.report.warnings[i])
          << c.name;
    }
  }
}

TEST(FormMessageTest, PlainTextIsTheHeadingAndTheSummaryAndDetailsALineEach) {
  Report report;
  report.warnings = {"page belongs to no unit: " + InDoc("A_Alarms.htm"),
                     "page belongs to no unit: " + InDoc("B_Alarms.htm")};
  // An empty SRC folder gives no SRC line in the summary.
  const FormMessage message = ReportMessage("Done:", report, kDoc, {});
  EXPECT_EQ(message.plainText(),
            "Done:\nDOC folder: " + kDoc +
                "\nwarning: page belongs to no unit (2): A_Alarms.htm, B_Alarms.htm");
  EXPECT_EQ(message.detailsText(),
            "warning: page belongs to no unit: " + InDoc("A_Alarms.htm") +
                "\nwarning: page belongs to no unit: " + InDoc("B_Alarms.htm"));
  // With no summary, plainText is the heading alone, with no newline after it.
  EXPECT_EQ(PlainMessage("Only this.").plainText(), "Only this.");
}

// No name can forge a line of the window's message: names with a control
// character are shown quoted with C escapes, in the summary and the details.
TEST(FormMessageTest, NamesWithControlCharactersAreShownQuoted) {
  Report report;
  // The failure path holds a raw newline. The warning is passed already through ShownName, as the
  // run would word it, so its escape byte arrives quoted.
  report.failures = {Failed("cannot open page", InDoc("Evil\nFAKE_Main.htm"), "broken link")};
  report.warnings = {"page belongs to no unit: " + ShownName(InDoc("a\x1b[2J_Alarm.htm"))};
  // The SRC folder holds a tab, so its folder line must show it escaped.
  const FormMessage message = ReportMessage("Done:", report, kDoc, "src\tfolder");
  for (const std::string& line : message.summary) {
    // No summary or details line may hold a raw newline, tab or escape byte.
    EXPECT_EQ(line.find_first_of("\n\t\x1b"), std::string::npos) << line;
  }
  for (const std::string& line : message.details) {
    EXPECT_EQ(line.find_first_of("\n\t\x1b"), std::string::npos) << line;
  }
  // The raw literal holds a backslash and an 'n', the escaped form of the newline.
  EXPECT_NE(message.plainText().find(R"(: "Evil\nFAKE_Main.htm")"), std::string::npos)
      << message.plainText();
  EXPECT_NE(message.plainText().find(R"(SRC folder: "src\tfolder")"), std::string::npos);
}

// Nor can a name turn what follows it around or hide a space: a
// bidirectional override, a C1 control, a byte that is not UTF-8, and a
// folder with a space at its end are shown quoted too.
TEST(FormMessageTest, NamesThatHideWhatTheyHoldAreShownQuoted) {
  Report report;
  // "d7 " lies outside both folders and is shown whole. Its reason ends in "(1)", so the count
  // makes "(1) (1)".
  report.failures = {Failed("cannot open page", InDoc("Pump\u202Emth.exe_Main.htm"), "denied"),
                     Failed("cannot list folder", "d7 ", "Path not found (1)")};
  report.warnings = {"page belongs to no unit: " + ShownName(InDoc("a\xC2\x9B"
                                                                   "2J_Alarm.htm")),
                     "page belongs to no unit: " + ShownName(InDoc("a\x9B_Alarm.htm"))};
  // The SRC folder " src" starts with a space and is expected quoted.
  const FormMessage message = ReportMessage("Done:", report, kDoc, " src");
  for (const std::string& text : {message.plainText(), message.detailsText()}) {
    // None of these raw sequences may survive into either text: the override character, a two-byte
    // C1 control and a lone byte that is not UTF-8.
    for (const std::string_view raw : {"\u202E", "\xC2\x9B", "\x9B"}) {
      EXPECT_EQ(text.find(raw), std::string::npos) << text;
    }
  }
  // The warnings arrive already quoted; Short finds no folder at their start and leaves them as
  // they are.
  EXPECT_EQ(message.plainText(),
            "Done:\nDOC folder: " + kDoc + "\nSRC folder: \" src\"" +
                "\ncannot open page, denied (1): \"Pump\\u202Emth.exe_Main.htm\"" +
                "\ncannot list folder, Path not found (1) (1): \"d7 \"" +
                "\nwarning: page belongs to no unit (2): " +
                ShownName(InDoc("a\xC2\x9B"
                                "2J_Alarm.htm")) +
                ", " + ShownName(InDoc("a\x9B_Alarm.htm")));
}

}  // namespace
}  // namespace orvenna
