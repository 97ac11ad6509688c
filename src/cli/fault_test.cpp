// Real faults against the converter: write failures, kills at random moments,
// hostile names and contents. Whatever happens, every SRC file is either the
// previous one or a complete new one.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "converter_process.h"
#include "mod_kernel.h"
#include "reference_transform.h"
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
  for (const auto& name : ListNames(folder)) files[name] = ReadFile(folder + "/" + name);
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

TEST(Faults, AWriteFailureHalfWayKeepsThePreviousSrcFile) {
  TempDir doc, src;
  WriteFile(doc / "A_Main.htm", "small");
  WriteFile(doc / "Big_Main.htm", PageText("big", 600 * 1024));
  WriteFile(doc / "Z_Main.htm", "small");
  WriteFile(src / "BIG.SRC", "previous");

  const auto run = RunConverter({doc.path(), src.path()}, {.fileSizeLimit = 300 * 1024});

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "orvenna-convert: cannot write SRC file: " + src / "BIG.SRC" + ": File too large\n");
  EXPECT_EQ(ReadFile(src / "BIG.SRC"), "previous");
  EXPECT_EQ(ListNames(src.path()), (std::vector<std::string>{"A.SRC", "BIG.SRC", "Z.SRC"}));
}

TEST(Faults, KilledRunsLeaveEveryFileOldOrNewAndTheNextRunCleansUp) {
  constexpr int kUnits = 120;
  TempDir doc, src, fresh;
  for (int i = 0; i < kUnits; ++i) {
    const std::string name = "Unit" + std::to_string(i);
    WriteFile(doc / (name + "_Main.htm"), PageText("old", 40 * 1024));
    if (i % 3 == 0) WriteFile(doc / (name + "_Alarm.htm"), PageText("old alarm", 8 * 1024));
  }
  ASSERT_EQ(RunConverter({"-q", doc.path(), src.path()}).status, 0);
  const auto oldFiles = Contents(src.path());
  for (int i = 0; i < kUnits; i += 2) {
    WriteFile(doc / ("Unit" + std::to_string(i) + "_Main.htm"), PageText("new", 30 * 1024));
  }
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunConverter({"-q", doc.path(), fresh.path()}).status, 0);
  const auto fullRun = std::chrono::steady_clock::now() - start;
  const auto newFiles = Contents(fresh.path());
  ASSERT_EQ(newFiles.size(), static_cast<size_t>(kUnits));

  std::mt19937 random(1234);
  const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(fullRun).count() + 1;
  for (int round = 0; round < 25; ++round) {
    const std::chrono::microseconds delay(random() % longest);
    RunConverter({"-q", doc.path(), src.path()}, {.killAfter = delay});
    for (const auto& [name, bytes] : Contents(src.path())) {
      if (IsTemporary(name)) continue;  // a hidden name, which the listing never takes
      ASSERT_TRUE(newFiles.contains(name)) << name;
      ASSERT_TRUE(bytes == newFiles.at(name) || bytes == oldFiles.at(name))
          << name << " is neither the old nor the new file after a kill at " << delay.count()
          << " us";
    }
  }

  const auto last = RunConverter({"-q", doc.path(), src.path()});
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(Contents(src.path()), newFiles);  // no temporary file left either
}

TEST(Faults, HostileNamesAreTakenAsTheyAre) {
  TempDir work;
  const std::string doc = work / "-doc $(touch pwned) ;*?";
  const std::string src = work / "-src 'x'";
  std::filesystem::create_directory(doc);
  std::filesystem::create_directory(src);
  const std::vector<std::string> names = {
      "a b_Main.htm",        "q\"uote_Main.htm",
      "semi;colon_Main.htm", "$(touch pwned)_Main.htm",
      "`id`_Main.htm",       "star*_Main.htm",
      "what?_Main.htm",      "-dash_Main.htm",
      "\xff\xfe_Main.htm",   std::string(246, 'l') + "_Main.htm",
  };
  for (const auto& name : names) WriteFile(doc + "/" + name, name);

  const auto run = RunConverter({"--", doc, src}, {.workingFolder = work.path()});

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ListNames(work.path()), (std::vector<std::string>{doc.substr(work.path().size() + 1),
                                                              src.substr(work.path().size() + 1)}));
  for (const auto& name : names) {
    const std::string srcName = ReplaceAll(ToUpperName(name), "_MAIN.HTM", ".SRC");
    EXPECT_NE(ReadFile(src + "/" + srcName).find(kP + name + "\r\n"), std::string::npos) << name;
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
    EXPECT_EQ(ReadFile(src / ("P" + std::to_string(i) + ".SRC")),
              head + testing::ReferenceSrcLines(pages[i]) + ";\r\n")
        << i;
  }
}

}  // namespace
}  // namespace orvenna
