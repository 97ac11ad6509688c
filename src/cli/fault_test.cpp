// Real faults against the converter: write failures, kills at random moments,
// hostile names and contents. Whatever happens, every SRC file is either the
// previous one or a complete new one.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "converter_process.h"
#include "env.h"
#include "reference_transform.h"
#include "same_bytes.h"
#include "src_layout.h"
#include "test_support.h"

namespace orvenna {
namespace {

using testing::ListNames;
using testing::ReadFile;
using testing::RunConverter;
using testing::TempDir;
using testing::WriteFile;

const std::string kP(modKernel::strWrFilePrefix);

std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& name : ListNames(folder)) files[name] = ReadFile(JoinPath(folder, name));
  return files;
}

bool IsTemporary(const std::string& name) {
  return name.starts_with(".orvenna-");
}

// Pages of about `bytes` bytes, lines of 60 bytes.
std::string PageText(const std::string& tag, size_t bytes) {
  std::string page;
  for (size_t i = 0; page.size() < bytes; ++i) {
    page += tag + " line " + std::to_string(i) + " @@&amp;name@@ " + std::string(20, 'x') + "\r\n";
  }
  return page;
}

// One real kill per round, at a point fixed by the bytes the converter has
// put into a temporary file: the files in place are each old or new, never
// cut short, and the next run cleans up.
TEST(Faults, KilledRunsLeaveEveryFileOldOrNewAndTheNextRunCleansUp) {
  constexpr int kUnits = 6;
  TempDir doc, src, fresh;
  for (int i = 0; i < kUnits; ++i) {
    const std::string name = "Unit" + std::to_string(i);
    WriteFile(doc / (name + "_Main.htm"), PageText("old", 4 << 20));
    if (i % 3 == 0) WriteFile(doc / (name + "_Alarm.htm"), PageText("old alarm", 1 << 20));
  }
  ASSERT_EQ(RunConverter({"-q", doc.path(), src.path()}).status, 0);
  const auto oldFiles = Contents(src.path());
  for (int i = 0; i < kUnits; i += 2) {
    WriteFile(doc / ("Unit" + std::to_string(i) + "_Main.htm"), PageText("new", 3 << 20));
  }
  ASSERT_EQ(RunConverter({"-q", doc.path(), fresh.path()}).status, 0);
  const auto newFiles = Contents(fresh.path());
  ASSERT_EQ(newFiles.size(), static_cast<size_t>(kUnits));

  // Kill once a temporary file holds this many bytes: in the first changed
  // unit, in the middle of one, and late in another.
  int killed = 0;
  for (const std::uintmax_t bytes : {1u << 10, 2u << 20, 3u << 20}) {
    const auto run = RunConverter({"-q", doc.path(), src.path()}, {.killWhen = [&] {
                                    std::error_code error;
                                    for (const auto& entry : std::filesystem::directory_iterator(
                                             testing::PathOf(src.path()), error)) {
                                      if (IsTemporary(testing::Utf8(entry.path().filename())) &&
                                          entry.file_size(error) >= bytes && !error) {
                                        return true;
                                      }
                                    }
                                    return false;
                                  }});
    killed += run.killed;
    for (const auto& [name, content] : Contents(src.path())) {
      if (IsTemporary(name)) continue;  // a hidden name, which the listing never takes
      ASSERT_TRUE(newFiles.contains(name)) << name;
      ASSERT_TRUE(content == newFiles.at(name) || content == oldFiles.at(name))
          << name << " is neither the old nor the new file after a kill at " << bytes << " bytes";
    }
    // Put the old files back for the next round.
    for (const auto& [name, content] : oldFiles) WriteFile(src / name, content);
  }
  EXPECT_GT(killed, 0) << "every run ended before it could be killed";

  const auto last = RunConverter({"-q", doc.path(), src.path()});
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_TRUE(testing::SameFiles(Contents(src.path()), newFiles));  // no temporary file left either
}

TEST(Faults, HostileNamesAreTakenAsTheyAre) {
  const bool posix = kSeparator == '/';
  TempDir work;
  // Characters that Windows does not allow in names only where they can be.
  const std::string doc = work / (posix ? "-doc $(touch pwned) ;*?" : "-doc $(touch pwned) ;");
  const std::string src = work / "-src 'x'";
  testing::MakeFolder(doc);
  testing::MakeFolder(src);
  // Expected SRC names beside each page name, written out.
  std::vector<std::pair<std::string, std::string>> names = {
      {"a b_Main.htm", "A B.SRC"},
      {"semi;colon_Main.htm", "SEMI;COLON.SRC"},
      {"$(touch pwned)_Main.htm", "$(TOUCH PWNED).SRC"},
      {"`id`_Main.htm", "`ID`.SRC"},
      {"-dash_Main.htm", "-DASH.SRC"},
      {"%PATH%_Main.htm", "%PATH%.SRC"},
      {std::string(200, 'l') + "_Main.htm", std::string(200, 'L') + ".SRC"},
  };
  if (posix) {
    names.insert(names.end(), {{"q\"uote_Main.htm", "Q\"UOTE.SRC"},
                               {"star*_Main.htm", "STAR*.SRC"},
                               {"what?_Main.htm", "WHAT?.SRC"},
                               {"back\\slash_Main.htm", "BACK\\SLASH.SRC"},
                               {"\xff\xfe_Main.htm", "\xff\xfe.SRC"}});
  }
  for (const auto& [name, srcName] : names) WriteFile(JoinPath(doc, name), name);

  const auto run = RunConverter({"--", doc, src}, {.workingFolder = work.path()});

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ListNames(work.path()), (std::vector<std::string>{doc.substr(work.path().size() + 1),
                                                              src.substr(work.path().size() + 1)}));
  for (const auto& [name, srcName] : names) {
    EXPECT_NE(ReadFile(JoinPath(src, srcName)).find(kP + name + "\r\n"), std::string::npos) << name;
  }
  EXPECT_EQ(ListNames(src).size(), names.size());
}

TEST(Faults, HostileContentsComeOutAsTheLayoutSays) {
  TempDir doc, src;
  const std::vector<std::string> pages = {
      std::string("nul\0in\0line\r\n\0", 15),
      "\r\r\r\r",
      "no terminator at all",
      std::string(8 << 20, 'w') + "@@&amp;ref@@",  // one line of many megabytes
      "\n\n\r\n\r",
  };
  for (size_t i = 0; i < pages.size(); ++i) {
    WriteFile(doc / ("P" + std::to_string(i) + "_Main.htm"), pages[i]);
  }
  ASSERT_EQ(RunConverter({"-q", doc.path(), src.path()}).status, 0);
  const std::string head = testing::GeneralSectionHead();
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_TRUE(testing::SameBytes(ReadFile(src / ("P" + std::to_string(i) + ".SRC")),
                                   head + testing::ReferenceSrcLines(pages[i]) + ";\r\n"))
        << i;
  }
}

// The temporary file of the unit being written holds at least `bytes`.
bool TemporaryReaches(const std::string& folder, std::uintmax_t bytes) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(testing::PathOf(folder), error)) {
    if (IsTemporary(testing::Utf8(entry.path().filename())) && entry.file_size(error) >= bytes &&
        !error) {
      return true;
    }
  }
  return false;
}

// Ctrl-C or a termination in the middle of a unit: the run ends at once with
// the signal's status and one line, and leaves no temporary file; every SRC
// file is the old one or a complete new one.
TEST(Faults, InterruptsEndTheRunCleanly) {
  if (kSeparator != '/') GTEST_SKIP() << "signals are POSIX";
  TempDir doc, src;
  for (int i = 0; i < 4; ++i) {
    WriteFile(doc / ("Unit" + std::to_string(i) + "_Main.htm"), PageText("old", 4 << 20));
  }
  ASSERT_EQ(RunConverter({"-q", doc.path(), src.path()}).status, 0);
  const auto oldFiles = Contents(src.path());
  for (int i = 0; i < 4; ++i) {
    WriteFile(doc / ("Unit" + std::to_string(i) + "_Main.htm"), PageText("new", 4 << 20));
  }
#ifdef SIGHUP
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
#else  // Windows, where this test is skipped
  const int signals[] = {SIGINT, SIGTERM};
#endif
  for (const int signal : signals) {
    const auto run = RunConverter(
        {doc.path(), src.path()},
        {.killWhen = [&] { return TemporaryReaches(src.path(), 1 << 20); }, .signal = signal});
    EXPECT_EQ(run.status, 128 + signal);
    EXPECT_EQ(run.err,
              "orvenna-convert: interrupted; the files finished before are complete, the one "
              "being written was left as it was\n");
    for (const auto& [name, content] : Contents(src.path())) {
      ASSERT_FALSE(IsTemporary(name)) << name;
      EXPECT_TRUE(content == oldFiles.at(name) || run.out.find(src / name) != std::string::npos)
          << name << " changed but was not reported";
    }
  }
}

// A standard stream closed when the converter starts: no file that the run
// opens takes its place, so nothing printed (a file line, a warning) can end
// up in an SRC file. Units run at once, so that files are open while lines
// are printed; where descriptors are reused, whether a file holds the
// stream's number at the first line printed is chance, and the runs are
// repeated. Windows (under wine, where making files is slow) runs fewer.
TEST(Faults, AClosedStandardStreamReceivesNoFile) {
  const bool posix = kSeparator == '/';
  TempDir doc, expected;
  for (int i = 0; i < (posix ? 300 : 40); ++i) {
    // A byte order mark on every other page: a warning for each.
    WriteFile(doc / ("U" + std::to_string(i) + "_Main.htm"),
              (i % 2 == 0 ? "\xEF\xBB\xBF" : "") + PageText("u", 100));
  }
  ASSERT_EQ(RunConverter({"-j4", doc.path(), expected.path()}).status, 0);
  const auto files = Contents(expected.path());
  const int rounds = posix ? 6 : 1;
  for (const int stream : {0, 1, 2}) {
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE("without standard stream " + std::to_string(stream));
      TempDir src;
      const auto run = RunConverter({"-j4", doc.path(), src.path()}, {.withoutStream = stream});
      EXPECT_EQ(run.status, 0);
      ASSERT_TRUE(testing::SameFiles(Contents(src.path()), files));
    }
  }
}

// A reader that goes away (`| head -1`) ends the printing, not the run.
TEST(Faults, AClosedStandardOutputEndsOnlyThePrinting) {
  if (kSeparator != '/') GTEST_SKIP() << "pipes are tested on POSIX";
  TempDir doc, src;
  for (int i = 0; i < 300; ++i) WriteFile(doc / ("U" + std::to_string(i) + "_Main.htm"), "u");
  const auto run = RunConverter({doc.path(), src.path()}, {.closedStdout = true});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ListNames(src.path()).size(), 300u);
}

}  // namespace
}  // namespace orvenna
