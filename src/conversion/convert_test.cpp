#include "convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "convert_test_fixture.h"
#include "fault_env.h"
#include "forwarding_env.h"
#include "names.h"
#include "same_bytes.h"
#include "src_layout.h"
#include "test_support.h"

namespace orvenna {
namespace {

namespace fs = std::filesystem;
using testing::ConvertTest;
using testing::CrLfLines;
using testing::Exists;
using testing::FaultEnv;
using testing::kB;
using testing::kP;
using testing::ListNames;
using testing::MakeFolder;
using testing::Op;
using testing::PathOf;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Makes a symbolic link, or says why the test cannot.
bool Link(const std::string& target, const std::string& link) {
  std::error_code error;
  fs::create_symlink(PathOf(target), PathOf(link), error);
  return !error;
}

size_t CountLines(std::string_view text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(ConvertTest, WritesAllSectionsInFixedOrderWhateverTheCreationOrder) {
  Page("Pump_BACNET.HTM", "bacnet\r\n");
  Page("Pump_ALARM.HTM", "alarm\r\n");
  Page("Pump_HDLOG.HTM", "hdlog\r\n");
  Page("Pump_Main.htm", "<p>@@&amp;name@@</p>\r\nsecond");

  const Report report = ConvertToSrc(doc_.path(), src_.path());

  ASSERT_TRUE(report.ok());
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(report.files[0].path, Src("PUMP.SRC"));
  EXPECT_EQ(report.files[0].sections,
            (std::vector<std::string_view>{"general", "historic data", "alarming", "BACnet"}));
  EXPECT_EQ(ReadFile(Src("PUMP.SRC")), CrLfLines({kB,
                                                  ";  General description",
                                                  kB,
                                                  ";",  //
                                                  kP + "<p>@&name@</p>",
                                                  kP + "second",
                                                  ";",  //
                                                  kB,
                                                  ";  Include historic data descriprion if enabled",
                                                  kB,
                                                  ";",
                                                  "$if adj_HDLogKB > 0",
                                                  ";",
                                                  kP + "hdlog",
                                                  ";",
                                                  "$endif",
                                                  ";",  //
                                                  kB,
                                                  ";  Include alarming descriprion if enabled",
                                                  kB,
                                                  ";",
                                                  "$if adj_AlmIdx > 0",
                                                  ";",
                                                  kP + "alarm",
                                                  ";",
                                                  "$endif",
                                                  ";",  //
                                                  kB,
                                                  ";  Include BACnet descriprion if enabled",
                                                  kB,
                                                  ";",
                                                  "$if UseBACnet > 0",
                                                  "$if adj_BACnet > 0",
                                                  ";",
                                                  kP + "bacnet",
                                                  ";",
                                                  "$endif",
                                                  "$endif",
                                                  ";"}));
}

// Progress is told once the units are known and after each unit's results,
// in unit order and naming the next unit, on one thread as on several; a
// failing unit counts as done.
TEST_F(ConvertTest, ProgressFollowsTheUnitsInOrder) {
  for (const char* unit : {"A", "B", "C", "D", "E"}) Page(std::string(unit) + "_Main.htm", "x");
  MakeFolder(Src("C.SRC"));  // a folder where C's SRC file belongs
  for (const unsigned workers : {1u, 4u}) {
    std::vector<std::string> told;
    RunOptions options;
    options.workers = workers;
    options.onFile = [&](const FileResult& file) { told.push_back("file " + file.path); };
    options.onFailure = [&](const Failure& failure) { told.push_back("failure " + failure.path); };
    options.onProgress = [&](const Progress& p) {
      told.push_back(std::to_string(p.done) + "/" + std::to_string(p.units) + " " +
                     std::string(p.next));
    };
    [[maybe_unused]] const Report report = ConvertToSrc(doc_.path(), src_.path(), options);
    EXPECT_EQ(told, (std::vector<std::string>{"0/5 A_Main.htm", "file " + Src("A.SRC"),
                                              "1/5 B_Main.htm", "file " + Src("B.SRC"),
                                              "2/5 C_Main.htm", "failure " + Src("C.SRC"),
                                              "3/5 D_Main.htm", "file " + Src("D.SRC"),
                                              "4/5 E_Main.htm", "file " + Src("E.SRC"), "5/5 "}))
        << workers << " workers";
  }
}

// A run asked to stop counts only the units it converted, also where other
// threads passed over the rest.
TEST_F(ConvertTest, AStoppedRunCountsOnlyTheUnitsItConverted) {
  for (int u = 0; u < 300; ++u) Page("U" + std::to_string(u) + "_Main.htm", "x");
  for (const unsigned workers : {1u, 4u}) {
    TempDir out;
    std::atomic<int> stop{0};
    int told = 0;
    size_t done = 0;
    RunOptions options;
    options.workers = workers;
    options.stop = &stop;
    options.onFile = [&](const FileResult&) {
      if (++told == 3) stop.store(1);
    };
    options.onProgress = [&](const Progress& p) { done = p.done; };
    const Report report = ConvertToSrc(doc_.path(), out.path(), options);
    EXPECT_FALSE(report.complete);
    const size_t written = ListNames(out.path()).size();
    EXPECT_LT(written, 300u) << workers << " workers";
    EXPECT_LE(done, written) << workers << " workers";
    EXPECT_GE(done, 2u) << workers << " workers";
  }
}

TEST_F(ConvertTest, EmptyPagesGiveTheirFrameLinesOnly) {
  const struct {
    std::vector<std::string_view> companions;
    size_t lines;
  } cases[] = {
      {{}, 5},
      {{"_HDLOG.HTM"}, 5 + 9},
      {{"_ALARM.HTM"}, 5 + 9},
      {{"_BACNET.HTM"}, 5 + 11},
      {{"_HDLOG.HTM", "_ALARM.HTM", "_BACNET.HTM"}, 5 + 9 + 9 + 11},
  };
  for (const auto& c : cases) {
    TempDir doc, src;
    WriteFile(doc / "U_Main.htm", "");
    for (auto ending : c.companions) WriteFile(doc / ("U" + std::string(ending)), "");
    ASSERT_TRUE(ConvertToSrc(doc.path(), src.path()).ok());
    EXPECT_EQ(CountLines(ReadFile(src / "U.SRC")), c.lines) << c.companions.size();
  }
}

TEST_F(ConvertTest, FindsUnitsAndCompanionsWhateverTheirLetterCase) {
  if (!testing::TellsCaseApart(doc_.path())) GTEST_SKIP() << "the folder ignores letter case";
  Page("Pump_Main.htm", "m");
  Page("pump_alarm.htm", "a");
  Page("Müller_MAIN.HTM", "m");
  Page("mÜller_hdlog.Htm", "h");
  Page("valve_main.HTM", "v");
  Page("Valve_Main.htm.bak", "not a unit");
  Page(".Hidden_Main.htm", "not listed");
  MakeFolder(Doc("Folder_Main.htm"));

  const Report report = ConvertToSrc(doc_.path(), src_.path());

  ASSERT_TRUE(report.ok());
  EXPECT_EQ(ListNames(src_.path()),
            (std::vector<std::string>{"MÜLLER.SRC", "PUMP.SRC", "VALVE.SRC"}));
  EXPECT_NE(ReadFile(Src("PUMP.SRC")).find(kP + "a\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(Src("MÜLLER.SRC")).find(kP + "h\r\n"), std::string::npos);
}

// Lists the entries named in it as hidden, as the hidden or system
// attribute makes them on Windows.
class HidingEnv final : public testing::ForwardingEnv {
 public:
  explicit HidingEnv(std::vector<std::string> hidden) : hidden_(std::move(hidden)) {}
  Failure ListFolder(const std::string& folder,
                     const std::function<void(const ListedEntry&)>& each) override {
    return base().ListFolder(folder, [&](const ListedEntry& entry) {
      ListedEntry listed = entry;
      listed.hidden = entry.hidden || std::ranges::count(hidden_, entry.name) != 0;
      each(listed);
    });
  }

 private:
  std::vector<std::string> hidden_;
};

// A hidden main page is no unit, and a hidden SRC file is no leftover; but
// a companion page is read by its name whatever its attributes: hiding it
// must not drop its section.
TEST_F(ConvertTest, HiddenFilesAreNoUnitsButHiddenCompanionsAreRead) {
  Page("Pump_Main.htm", "m");
  Page("Pump_HDLOG.HTM", "h");
  Page("Pump_ALARM.HTM", "a");
  Page("Valve_Main.htm", "v");
  Page("Old_Main.htm", "o");
  ASSERT_TRUE(ConvertToSrc(doc_.path(), src_.path()).ok());
  fs::remove(PathOf(Doc("Old_Main.htm")));
  fs::remove(PathOf(Src("VALVE.SRC")));
  const std::string converted = ReadFile(Src("PUMP.SRC"));

  HidingEnv env({"Pump_HDLOG.HTM", "Pump_ALARM.HTM", "Valve_Main.htm", "OLD.SRC"});
  const Report report = ConvertToSrc(doc_.path(), src_.path(), {.prune = true, .env = &env});

  EXPECT_TRUE(report.ok());
  EXPECT_TRUE(report.warnings.empty()) << report.warnings.at(0);
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(report.files[0].sections,
            (std::vector<std::string_view>{"general", "historic data", "alarming"}));
  EXPECT_EQ(report.files[0].outcome, Outcome::kUnchanged);
  EXPECT_EQ(ReadFile(Src("PUMP.SRC")), converted);
  EXPECT_EQ(ListNames(src_.path()), (std::vector<std::string>{"OLD.SRC", "PUMP.SRC"}));
}

TEST_F(ConvertTest, ExactUpperCaseCompanionWinsOverOtherCases) {
  if (!testing::TellsCaseApart(doc_.path())) GTEST_SKIP() << "the folder ignores letter case";
  Page("A_Main.htm", "m");
  Page("a_alarm.htm", "lower");
  Page("A_ALARM.HTM", "exact");
  Page("A_Alarm.htm", "mixed");
  Page("B_Main.htm", "m");
  Page("b_hdlog.htm", "lower");
  Page("B_Hdlog.htm", "first in byte order");
  Page("C_Main.htm", "m");
  MakeFolder(Doc("C_BACNET.HTM"));  // exact, but no file
  Page("c_bacnet.htm", "the file");

  ASSERT_TRUE(ConvertToSrc(doc_.path(), src_.path()).ok());

  EXPECT_NE(ReadFile(Src("A.SRC")).find(kP + "exact\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(Src("B.SRC")).find(kP + "first in byte order\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(Src("C.SRC")).find(kP + "the file\r\n"), std::string::npos);
}

TEST_F(ConvertTest, ManyUnitsWithLongNamesAllFindTheirPages) {
  // Names of 128 bytes, whose upper-case forms have as many: the index's name
  // blocks fill exactly, which is where an off-by-one would show.
  constexpr int kUnits = 700;
  const auto name = [](int i) {
    const std::string number = std::to_string(1000 + i);
    return std::string(128 - number.size() - 9, 'n') + number + "_Main.htm";
  };
  for (int i = 0; i < kUnits; ++i) Page(name(i), "page " + std::to_string(i));
  ASSERT_EQ(name(0).size(), 128u);
  size_t files = 0;
  const Report report =
      ConvertToSrc(doc_.path(), src_.path(), {.onFile = [&](const FileResult&) { ++files; }});
  EXPECT_TRUE(report.ok());
  EXPECT_TRUE(report.files.empty());  // handed to the function instead
  EXPECT_EQ(files, size_t{kUnits});
  for (int i = 0; i < kUnits; ++i) {
    const std::string number = std::to_string(1000 + i);
    const std::string src = std::string(128 - number.size() - 9, 'N') + number + ".SRC";
    ASSERT_NE(ReadFile(Src(src)).find(kP + "page " + std::to_string(i) + "\r\n"), std::string::npos)
        << src;
  }
}

TEST_F(ConvertTest, PassesEveryByteThrough) {
  std::string page;
  for (int c = 0; c < 256; ++c) {
    if (c != '\r' && c != '\n') page += static_cast<char>(c);
  }
  Page("Bytes_Main.htm", page);
  ASSERT_TRUE(ConvertToSrc(doc_.path(), src_.path()).ok());
  EXPECT_NE(ReadFile(Src("BYTES.SRC")).find(kP + page + "\r\n"), std::string::npos);
}

TEST_F(ConvertTest, SrcFolderMayBeTheDocumentationFolder) {
  Page("Pump_Main.htm", "m");
  ASSERT_TRUE(ConvertToSrc(doc_.path(), doc_.path()).ok());
  const Report again = ConvertToSrc(doc_.path(), doc_.path());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.files.size(), 1u);
  EXPECT_EQ(ListNames(doc_.path()), (std::vector<std::string>{"PUMP.SRC", "Pump_Main.htm"}));
}

TEST_F(ConvertTest, RunsOnAnEmptyFolderWhenFoldersAreNotChecked) {
  const Report report = ConvertToSrc(doc_.path(), src_.path());
  EXPECT_TRUE(report.ok());
  EXPECT_TRUE(report.complete);
  EXPECT_TRUE(report.files.empty());
  EXPECT_TRUE(ListNames(src_.path()).empty());
}

TEST_F(ConvertTest, AFolderThatCannotBeListedIsOneFailure) {
  WriteFile(Doc("plain"), "");
  for (const std::string& folder : {Doc("missing"), Doc("plain")}) {
    const Report report = ConvertToSrc(folder, src_.path());
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].what, "cannot list folder");
    EXPECT_EQ(report.failures[0].path, folder);
    EXPECT_FALSE(report.failures[0].reason.empty());
    EXPECT_FALSE(report.complete);
  }
}

TEST_F(ConvertTest, AFailingUnitKeepsItsPreviousSrcFileAndTheOthersAreWritten) {
  Page("Good_Main.htm", "good");
  Page("Bad_Main.htm", "bad");
  WriteFile(Src("BAD.SRC"), "previous");
  FaultEnv env;
  env.failNth(Op::kRead, 1);  // the first page read is Bad_Main.htm's

  const Report report = ConvertToSrc(doc_.path(), src_.path(), {.env = &env});

  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].what, "cannot read page");
  EXPECT_EQ(report.failures[0].path, Doc("Bad_Main.htm"));
  EXPECT_EQ(ReadFile(Src("BAD.SRC")), "previous");
  EXPECT_TRUE(Exists(Src("GOOD.SRC")));
  EXPECT_EQ(ListNames(src_.path()), (std::vector<std::string>{"BAD.SRC", "GOOD.SRC"}));
}

// A companion page that the listing shows but that cannot be opened or
// read fails its unit: the previous SRC file stays exactly as it was, never
// rewritten without the section.
TEST_F(ConvertTest, AListedCompanionThatCannotBeReadFailsItsUnit) {
  struct Case {
    std::string what;
    std::function<bool(const std::string&)> make;  // puts the companion there; false: cannot here
    std::string failure;
    std::string reason;  // empty: any
  };
  const std::vector<Case> cases = {
      {"a folder", [](const std::string& at) { return fs::create_directory(PathOf(at)); },
       "cannot open page", ""},
      {"a broken link", [](const std::string& at) { return Link(at + ".gone", at); },
       "cannot open page", "broken link"},
      {"a FIFO", [](const std::string& at) { return testing::MakeFifo(at); }, "cannot open page",
       ""},
  };
  Page("Pump_Main.htm", "m");
  Page("Pump_HDLOG.HTM", "h");
  const std::string previous = "previous bytes";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Src("PUMP.SRC"), previous);
    fs::remove_all(PathOf(Doc("Pump_ALARM.HTM")));
    if (!c.make(Doc("Pump_ALARM.HTM"))) continue;

    const Report report = ConvertToSrc(doc_.path(), src_.path(), {.prune = true});

    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].what, c.failure);
    EXPECT_EQ(report.failures[0].path, Doc("Pump_ALARM.HTM"));
    if (!c.reason.empty()) {
      EXPECT_EQ(report.failures[0].reason, c.reason);
    }
    EXPECT_TRUE(report.files.empty());
    EXPECT_TRUE(report.warnings.empty());
    EXPECT_EQ(ReadFile(Src("PUMP.SRC")), previous);
    EXPECT_EQ(ListNames(src_.path()), std::vector<std::string>{"PUMP.SRC"});
  }
}

// A main page that the listing shows but that cannot be opened or read (a
// link whose target went offline, no permission) is a failing unit: its SRC
// file is still a unit's, so pruning keeps it, a check names the failure,
// and its companions are no pages of no unit.
TEST_F(ConvertTest, AListedMainPageThatCannotBeReadIsAFailingUnit) {
  Page("Pump_Main.htm.real", "m");
  Page("Pump_ALARM.HTM", "a");
  if (!Link(Doc("Pump_Main.htm.real"), Doc("Pump_Main.htm"))) GTEST_SKIP() << "no symbolic links";
  ASSERT_TRUE(ConvertToSrc(doc_.path(), src_.path()).ok());
  const std::string converted = ReadFile(Src("PUMP.SRC"));
  fs::rename(PathOf(Doc("Pump_Main.htm.real")), PathOf(Doc("Pump_Main.htm.offline")));

  for (const bool check : {false, true}) {
    SCOPED_TRACE(check ? "check" : "convert");
    const Report report =
        check ? CheckSrc(doc_.path(), src_.path(), {.checkFolders = true})
              : ConvertToSrc(doc_.path(), src_.path(), {.checkFolders = true, .prune = true});
    EXPECT_TRUE(report.complete);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].what, "cannot open page");
    EXPECT_EQ(report.failures[0].path, Doc("Pump_Main.htm"));
    EXPECT_EQ(report.failures[0].reason, "broken link");
    EXPECT_TRUE(report.files.empty());
    EXPECT_TRUE(report.warnings.empty());
    EXPECT_EQ(ReadFile(Src("PUMP.SRC")), converted);
  }

  // A main page that is a file but cannot be opened.
  fs::remove(PathOf(Doc("Pump_Main.htm")));
  Page("Pump_Main.htm", "m");
  FaultEnv env;
  env.failNth(Op::kOpen, 2, ErrorCode::kAccessDenied);  // the SRC file's, then the main page's
  const Report report = ConvertToSrc(doc_.path(), src_.path(), {.prune = true, .env = &env});
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].path, Doc("Pump_Main.htm"));
  EXPECT_EQ(report.failures[0].code, ErrorCode::kAccessDenied);
  EXPECT_TRUE(report.warnings.empty());
  EXPECT_EQ(ReadFile(Src("PUMP.SRC")), converted);
}

// An SRC file that is a link is written through only to an ordinary file;
// a link to a device, a pipe, a folder or nothing is a failure, and nothing
// is made, renamed or removed there. The same for pages written back.
TEST_F(ConvertTest, AnSrcFileLinkedToAnythingButAFileIsAFailure) {
  TempDir elsewhere;
  Page("Pump_Main.htm", "m");
  if (!Link(elsewhere / "gone", Src("PUMP.SRC"))) GTEST_SKIP() << "no symbolic links";
  std::vector<std::pair<std::string, std::string>> targets = {{"nothing", elsewhere / "gone"},
                                                              {"a folder", elsewhere / "folder"}};
  MakeFolder(elsewhere / "folder");
  if (testing::MakeFifo(elsewhere / "fifo")) targets.emplace_back("a FIFO", elsewhere / "fifo");
  for (const auto& [what, target] : targets) {
    SCOPED_TRACE(what);
    fs::remove(PathOf(Src("PUMP.SRC")));
    ASSERT_TRUE(Link(target, Src("PUMP.SRC")));
    const std::vector<std::string> there = ListNames(elsewhere.path());

    const Report report = ConvertToSrc(doc_.path(), src_.path());

    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].what,
              "the SRC file is a link to something that is not a regular file");
    EXPECT_EQ(report.failures[0].path, Src("PUMP.SRC"));
    EXPECT_FALSE(report.failures[0].reason.empty());
    EXPECT_TRUE(fs::is_symlink(PathOf(Src("PUMP.SRC"))));
    EXPECT_EQ(ListNames(src_.path()), std::vector<std::string>{"PUMP.SRC"});
    EXPECT_EQ(ListNames(elsewhere.path()), there);
  }

  WriteFile(Doc("PUMP.SRC"), kP + "p\r\n");
  ASSERT_TRUE(Link(elsewhere / "folder", Doc("PUMP.HTM")));
  const Report back = ConvertToHtm(doc_.path());
  ASSERT_EQ(back.failures.size(), 1u);
  EXPECT_EQ(back.failures[0].what, "the page is a link to something that is not a regular file");
  EXPECT_TRUE(fs::is_symlink(PathOf(Doc("PUMP.HTM"))));
}

// A run never replaces what it reads: an SRC file that is one of its unit's
// pages (by a second name or through a link) fails that unit, and every
// file stays as it was; the other units are converted. The same for a page
// written back that is the SRC file it comes from.
TEST_F(ConvertTest, AnOutputThatIsAnInputIsNeverReplaced) {
  Page("Pump_Main.htm", "main");
  Page("Pump_ALARM.HTM", "alarm");
  Page("Valve_Main.htm", "valve");
  const struct {
    const char* how;
    const char* page;
    bool hard;  // a second name (hard link), else a symbolic link
  } cases[] = {
      {"a second name of the main page", "Pump_Main.htm", true},
      {"a link to the main page", "Pump_Main.htm", false},
      {"a link to a companion", "Pump_ALARM.HTM", false},
  };
  const std::vector<std::string> pages = ListNames(doc_.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    fs::remove(PathOf(Src("PUMP.SRC")));
    fs::remove(PathOf(Src("VALVE.SRC")));
    std::error_code error;
    if (c.hard) {
      fs::create_hard_link(PathOf(Doc(c.page)), PathOf(Src("PUMP.SRC")), error);
    } else {
      fs::create_symlink(PathOf(Doc(c.page)), PathOf(Src("PUMP.SRC")), error);
    }
    if (error) GTEST_SKIP() << "cannot make " << c.how << ": " << error.message();
    const std::string page = ReadFile(Doc(c.page));

    const Report report = ConvertToSrc(doc_.path(), src_.path());

    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].what, "cannot replace SRC file");
    EXPECT_EQ(report.failures[0].path, Src("PUMP.SRC"));
    EXPECT_EQ(report.failures[0].reason, "it is the same file as " + Doc(c.page));
    EXPECT_EQ(ReadFile(Doc(c.page)), page);
    ASSERT_EQ(report.files.size(), 1u);
    EXPECT_EQ(report.files[0].path, Src("VALVE.SRC"));
    EXPECT_EQ(ListNames(src_.path()), (std::vector<std::string>{"PUMP.SRC", "VALVE.SRC"}));
    EXPECT_EQ(ListNames(doc_.path()), pages);
  }

  WriteFile(Doc("PUMP.SRC"), kP + "p\r\n");
  ASSERT_TRUE(Link(Doc("PUMP.SRC"), Doc("PUMP.HTM")));
  const Report back = ConvertToHtm(doc_.path());
  ASSERT_EQ(back.failures.size(), 1u);
  EXPECT_EQ(back.failures[0].what, "cannot replace page");
  EXPECT_EQ(back.failures[0].path, Doc("PUMP.HTM"));
  EXPECT_EQ(back.failures[0].reason, "it is the same file as " + Doc("PUMP.SRC"));
  EXPECT_EQ(ReadFile(Doc("PUMP.SRC")), kP + "p\r\n");
}

// A page that another program changes while it is read (an editor saving,
// a sync client) fails its unit rather than give an SRC file of old and new
// text; the previous SRC file stays.
TEST_F(ConvertTest, APageChangedWhileItIsReadFailsItsUnit) {
  const auto grow = [](const std::string& path) { WriteFile(path, ReadFile(path) + "more\r\n"); };
  const auto rewriteAtItsSize = [](const std::string& path) {
    const fs::file_time_type time = fs::last_write_time(PathOf(path));
    std::string bytes = ReadFile(path);
    std::transform(bytes.begin(), bytes.end(), bytes.begin(), [](char c) { return c ^ 0x20; });
    WriteFile(path, bytes);
    // A second later, as a clock with coarse steps may not show it.
    fs::last_write_time(PathOf(path), time + std::chrono::seconds(1));
  };
  const struct {
    const char* how;
    int read;  // the read after which the page changes
    std::string page;
    std::function<void(const std::string&)> change;
  } cases[] = {
      {"the main page grows", 1, Doc("Pump_Main.htm"), grow},
      {"the main page is rewritten at its size", 1, Doc("Pump_Main.htm"), rewriteAtItsSize},
      // The main page's two reads (its bytes, its end), then the companion's.
      {"a companion grows", 3, Doc("Pump_Alarm.htm"), grow},
  };
  const std::string previous = CrLfLines({kB, ";  General description", kB, ";", kP + "old"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Page("Pump_Main.htm", "main");
    Page("Pump_Alarm.htm", "alarm");
    WriteFile(Src("PUMP.SRC"), previous);
    FaultEnv env;
    env.afterNthRead(c.read, [&](const std::string& path) {
      ASSERT_EQ(path, c.page);
      c.change(path);
    });

    const Report report = ConvertToSrc(doc_.path(), src_.path(), {.env = &env});

    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].what, "cannot read page");
    EXPECT_EQ(report.failures[0].path, c.page);
    EXPECT_EQ(report.failures[0].reason, "page changed while it was read; run again");
    EXPECT_EQ(ReadFile(Src("PUMP.SRC")), previous);
    EXPECT_EQ(ListNames(src_.path()), std::vector<std::string>{"PUMP.SRC"});
  }
}

TEST_F(ConvertTest, PagesThatDisappearAfterTheListing) {
  Page("A_Main.htm", "a");
  Page("B_Main.htm", "b");
  Page("C_Main.htm", "c");
  Page("C_Hdlog.htm", "h");
  WriteFile(Src("B.SRC"), "previous");

  // Once the first unit is done, the later pages go.
  const Report report =
      ConvertToSrc(doc_.path(), src_.path(), {.onFile = [&](const FileResult& file) {
                     if (file.path != Src("A.SRC")) return;
                     fs::remove(PathOf(Doc("B_Main.htm")));
                     fs::remove(PathOf(Doc("C_Hdlog.htm")));
                   }});

  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].what, "cannot open page");
  EXPECT_EQ(report.failures[0].path, Doc("B_Main.htm"));
  EXPECT_EQ(report.failures[0].code, ErrorCode::kNotFound);
  EXPECT_EQ(ReadFile(Src("B.SRC")), "previous");
  EXPECT_EQ(CountLines(ReadFile(Src("C.SRC"))), 6u);  // a missing companion is no failure
}

TEST_F(ConvertTest, TemporaryFilesOfEndedRunsAreRemoved) {
  // No process has a number this high, and nothing holds the file open.
  const std::string stale = TemporaryName(999999999, 0x0badf00d);
  WriteFile(Src(stale), "");
  // A temporary file of a running process: this one's.
  std::unique_ptr<TemporaryFile> live;
  ASSERT_FALSE(DefaultEnv().CreateTemporary(Src("X.SRC"), live));
  const std::string running = fs::path(PathOf(live->path())).filename().string();
  for (const char* name : {".orvenna-x.tmp", ".keep"}) WriteFile(Src(name), "");

  ASSERT_TRUE(ConvertToSrc(doc_.path(), src_.path()).ok());

  EXPECT_EQ(ListNames(src_.path()), (std::vector<std::string>{".keep", running, ".orvenna-x.tmp"}));
}

TEST_F(ConvertTest, AnSrcFileThatCannotBeReplacedIsReportedAndNothingIsLeftBehind) {
  Page("Pump_Main.htm", "m");
  MakeFolder(Src("PUMP.SRC"));
  WriteFile(JoinPath(Src("PUMP.SRC"), "inside"), "kept");
  WriteFile(Doc("file"), "");

  Report report = ConvertToSrc(doc_.path(), src_.path());
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].what, "cannot replace SRC file");
  EXPECT_EQ(report.failures[0].path, Src("PUMP.SRC"));
  EXPECT_EQ(ReadFile(JoinPath(Src("PUMP.SRC"), "inside")), "kept");
  EXPECT_EQ(ListNames(src_.path()), (std::vector<std::string>{"PUMP.SRC"}));

  for (const std::string& folder : {Src("missing"), Doc("file")}) {
    report = ConvertToSrc(doc_.path(), folder);
    ASSERT_EQ(report.failures.size(), 1u) << folder;
    EXPECT_EQ(report.failures[0].what, "cannot create SRC file");
    EXPECT_EQ(report.failures[0].path, JoinPath(folder, "PUMP.SRC"));
  }
}

TEST_F(ConvertTest, AnUnchangedSrcFileIsLeftAloneAndAChangedOneKeepsItsPermissions) {
  Page("Pump_Main.htm", "one");
  ASSERT_EQ(ConvertToSrc(doc_.path(), src_.path()).files[0].outcome, Outcome::kWritten);
  const fs::path srcFile = PathOf(Src("PUMP.SRC"));
  fs::permissions(srcFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const fs::perms perms = fs::status(srcFile).permissions();
  const auto longAgo = fs::last_write_time(srcFile) - std::chrono::hours(24 * 365);
  fs::last_write_time(srcFile, longAgo);

  // Nothing is written, not even a temporary file.
  FaultEnv env;
  const Report same = ConvertToSrc(doc_.path(), src_.path(), {.env = &env});
  ASSERT_EQ(same.files.size(), 1u);
  EXPECT_EQ(same.files[0].outcome, Outcome::kUnchanged);
  EXPECT_EQ(env.count(Op::kCreate), 0);
  EXPECT_EQ(fs::last_write_time(srcFile), longAgo);

  // Also where the old file cannot be read for comparing.
  for (const bool readable : {true, false}) {
    Page("Pump_Main.htm", readable ? "two" : "three");
    FaultEnv unreadable;
    if (!readable) unreadable.failNth(Op::kOpen, 1, ErrorCode::kAccessDenied);  // PUMP.SRC's
    EXPECT_EQ(ConvertToSrc(doc_.path(), src_.path(), {.env = &unreadable}).files[0].outcome,
              Outcome::kWritten);
    EXPECT_NE(fs::last_write_time(srcFile), longAgo);
    EXPECT_EQ(fs::status(srcFile).permissions(), perms) << readable;
    EXPECT_NE(ReadFile(Src("PUMP.SRC")).find(kP + (readable ? "two" : "three") + "\r\n"),
              std::string::npos);
  }
}

TEST_F(ConvertTest, CheckWritesNothingAndTellsEachFilesState) {
  Page("Same_Main.htm", "s");
  Page("Changed_Main.htm", "old");
  ASSERT_TRUE(ConvertToSrc(doc_.path(), src_.path()).ok());
  Page("Changed_Main.htm", "new");
  Page("New_Main.htm", "n");
  const std::string before = ReadFile(Src("CHANGED.SRC"));

  const Report report = CheckSrc(doc_.path(), src_.path());

  ASSERT_TRUE(report.ok());
  ASSERT_EQ(report.files.size(), 3u);
  EXPECT_EQ(report.files[0].outcome, Outcome::kStale);      // CHANGED.SRC
  EXPECT_EQ(report.files[1].outcome, Outcome::kMissing);    // NEW.SRC
  EXPECT_EQ(report.files[2].outcome, Outcome::kUnchanged);  // SAME.SRC
  EXPECT_EQ(ReadFile(Src("CHANGED.SRC")), before);
  EXPECT_EQ(ListNames(src_.path()), (std::vector<std::string>{"CHANGED.SRC", "SAME.SRC"}));
}

TEST_F(ConvertTest, ReverseConversionStripsThePrefixAtLineStartsOnly) {
  WriteFile(Doc("Pump.src"),
            CrLfLines({";", kP + "kept", "xy" + kP + "whole", kP + kP + "twice"}) + kP + "last");
  const Report report = ConvertToHtm(doc_.path());
  ASSERT_TRUE(report.ok());
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(report.files[0].path, Doc("PUMP.HTM"));
  EXPECT_EQ(ReadFile(Doc("PUMP.HTM")),
            CrLfLines({";", "kept", "xy" + kP + "whole", kP + "twice", "last"}));
}

TEST_F(ConvertTest, RoundTripGivesThePagesBackWithinTheirFrames) {
  Page("Pump_Main.htm", "a\nb @@&amp;ref@@\r");
  Page("Pump_Alarm.htm", "");
  ASSERT_TRUE(ConvertToSrc(doc_.path(), src_.path()).ok());
  ASSERT_TRUE(ConvertToHtm(src_.path()).ok());
  EXPECT_EQ(ReadFile(Src("PUMP.HTM")),
            CrLfLines({kB, ";  General description", kB, ";", "a", "b @&ref@", ";", kB,
                       ";  Include alarming descriprion if enabled", kB, ";", "$if adj_AlmIdx > 0",
                       ";", ";", "$endif", ";"}));
}

TEST_F(ConvertTest, ReverseConversionStopsAtTheFirstFailure) {
  WriteFile(Doc("A.src"), kP + "a\r\n");
  WriteFile(Doc("B.SRC"), kP + "b\r\n");
  WriteFile(Doc("B.HTM"), "previous");
  WriteFile(Doc("C.src"), kP + "c\r\n");
  FaultEnv env;
  env.failNth(Op::kRead, 3);  // A.src's two reads, then B.SRC's first

  const Report report = ConvertToHtm(doc_.path(), {.env = &env});

  EXPECT_FALSE(report.complete);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].what, "cannot read SRC file");
  EXPECT_EQ(report.failures[0].path, Doc("B.SRC"));
  EXPECT_EQ(ReadFile(Doc("A.HTM")), "a\r\n");
  EXPECT_EQ(ReadFile(Doc("B.HTM")), "previous");
  EXPECT_FALSE(Exists(Doc("C.HTM")));
  EXPECT_EQ(ListNames(doc_.path()),
            (std::vector<std::string>{"A.HTM", "A.src", "B.HTM", "B.SRC", "C.src"}));
}

// Each file operation failing once, in a run that would change PUMP.SRC:
// the failure names what and where, the previous file stays whole, and no
// temporary file is left behind.
TEST_F(ConvertTest, EveryFailingFileOperationKeepsThePreviousSrcFile) {
  const struct {
    Op op;
    int nth;
    const char* what;  // null: no failure
    std::string path;
  } cases[] = {
      {Op::kList, 1, "cannot list folder", doc_.path()},
      {Op::kOpen, 1, nullptr, ""},  // the old PUMP.SRC, for comparing: it is simply replaced
      {Op::kOpen, 2, "cannot open page", Doc("Pump_Main.htm")},
      {Op::kRead, 1, "cannot read page", Doc("Pump_Main.htm")},
      {Op::kState, 1, "cannot read page", Doc("Pump_Main.htm")},
      {Op::kState, 2, "cannot read page", Doc("Pump_Main.htm")},
      // A companion that is listed fails the unit as the main page does.
      {Op::kOpen, 3, "cannot open page", Doc("Pump_Alarm.htm")},
      {Op::kRead, 3, "cannot read page", Doc("Pump_Alarm.htm")},
      {Op::kReadAt, 1, "cannot read SRC file", Src("PUMP.SRC")},
      {Op::kCreate, 1, "cannot create SRC file", Src("PUMP.SRC")},
      {Op::kWrite, 1, "cannot write SRC file", Src("PUMP.SRC")},
      {Op::kReplace, 1, "cannot replace SRC file", Src("PUMP.SRC")},
  };
  Page("Pump_Main.htm", "new main");
  Page("Pump_Alarm.htm", "alarm");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what ? c.what : "no failure");
    const std::string previous = CrLfLines({kB, ";  General description", kB, ";", kP + "old"});
    WriteFile(Src("PUMP.SRC"), previous);
    FaultEnv env;
    env.failNth(c.op, c.nth);

    const Report report = ConvertToSrc(doc_.path(), src_.path(), {.env = &env});

    EXPECT_EQ(ListNames(src_.path()), std::vector<std::string>{"PUMP.SRC"});
    if (!c.what) {
      EXPECT_TRUE(report.ok());
      EXPECT_NE(ReadFile(Src("PUMP.SRC")).find(kP + "alarm\r\n"), std::string::npos);
      continue;
    }
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].what, c.what);
    EXPECT_EQ(report.failures[0].path, c.path);
    EXPECT_EQ(report.failures[0].reason, "injected fault");
    EXPECT_TRUE(report.files.empty());
    EXPECT_EQ(ReadFile(Src("PUMP.SRC")), previous);
  }
}

// A companion that fails after much of it has gone through fails its unit:
// the SRC file that already holds the unit without it is neither rewritten
// nor called up to date, and what was written goes.
TEST_F(ConvertTest, ACompanionFailingLateFailsItsUnitAfterWriting) {
  std::string alarm;
  for (int i = 0; alarm.size() < 700 * 1024; ++i) alarm += "alarm line " + std::to_string(i) + "\n";
  Page("Pump_Main.htm", "main");
  Page("Pump_Alarm.htm", alarm);
  Page("Pump_Bacnet.htm", "bacnet");
  const std::string previous =
      CrLfLines({kB, ";  General description", kB, ";", kP + "main", ";", kB,
                 ";  Include BACnet descriprion if enabled", kB, ";", "$if UseBACnet > 0",
                 "$if adj_BACnet > 0", ";", kP + "bacnet", ";", "$endif", "$endif", ";"});
  WriteFile(Src("PUMP.SRC"), previous);
  // Reads: the main page's two, then the alarm page's: the third of those
  // fails, after more than one write buffer of the SRC file went out.
  const auto failingAlarm = [] {
    auto env = std::make_unique<FaultEnv>();
    env->failNth(Op::kRead, 2 + 3);
    return env;
  };

  auto env = failingAlarm();
  const Report report = ConvertToSrc(doc_.path(), src_.path(), {.env = env.get()});
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].path, Doc("Pump_Alarm.htm"));
  EXPECT_TRUE(report.files.empty());
  EXPECT_GT(env->bytesWritten(), 0u);  // it did write, then dropped it
  EXPECT_EQ(ReadFile(Src("PUMP.SRC")), previous);
  EXPECT_EQ(ListNames(src_.path()), std::vector<std::string>{"PUMP.SRC"});

  env = failingAlarm();
  const Report check = CheckSrc(doc_.path(), src_.path(), {.env = env.get()});
  ASSERT_EQ(check.failures.size(), 1u);
  EXPECT_TRUE(check.files.empty());
}

TEST_F(ConvertTest, CheckFailsOnAnSrcFileItCannotRead) {
  Page("Pump_Main.htm", "m");
  ASSERT_TRUE(ConvertToSrc(doc_.path(), src_.path()).ok());
  for (const Op op : {Op::kOpen, Op::kReadAt}) {
    FaultEnv env;
    env.failNth(op, 1, ErrorCode::kAccessDenied);
    const Report report = CheckSrc(doc_.path(), src_.path(), {.env = &env});
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].what, "cannot read SRC file");
    EXPECT_EQ(report.failures[0].path, Src("PUMP.SRC"));
    EXPECT_TRUE(report.files.empty());
  }
}

TEST_F(ConvertTest, NamesOutsideAsciiAreKeptExactly) {
  Page("Kühlung_Main.htm", "k");
  Page("Kühlung_Alarm.htm", "a");
  Page("日本_Main.htm", "j");
  Page("ǆ_Main.htm", "d");
  const Report report = ConvertToSrc(doc_.path(), src_.path());
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(ListNames(src_.path()), (std::vector<std::string>{"KÜHLUNG.SRC", "Ǆ.SRC", "日本.SRC"}));
  EXPECT_NE(ReadFile(Src("KÜHLUNG.SRC")).find(kP + "a\r\n"), std::string::npos);
}

TEST_F(ConvertTest, CheckedFoldersFailOnceAndWriteNothing) {
  Page("Notes.htm", "no unit here");
  WriteFile(Doc("plain"), "");
  const struct {
    std::string doc, src, what, path;
  } cases[] = {
      {doc_.path(), src_.path(), "no main pages (*_Main.htm) in folder", doc_.path()},
      {doc_.path(), Src("missing"), "cannot use SRC folder", Src("missing")},
      {doc_.path(), Doc("plain"), "cannot use SRC folder", Doc("plain")},
      {Doc("missing"), src_.path(), "cannot list folder", Doc("missing")},
  };
  for (const auto& c : cases) {
    for (const bool check : {false, true}) {
      const RunOptions options{.checkFolders = true};
      const Report report =
          check ? CheckSrc(c.doc, c.src, options) : ConvertToSrc(c.doc, c.src, options);
      ASSERT_EQ(report.failures.size(), 1u) << c.what;
      EXPECT_EQ(report.failures[0].what, c.what);
      EXPECT_EQ(report.failures[0].path, c.path);
      EXPECT_FALSE(report.complete);
      EXPECT_TRUE(report.files.empty());
    }
  }
  EXPECT_FALSE(Exists(Src("missing")));
  EXPECT_TRUE(ListNames(src_.path()).empty());
}

TEST_F(ConvertTest, AnSrcFolderThatCannotBeWrittenIsToldOnce) {
  for (const char* unit : {"A", "B", "C"}) Page(std::string(unit) + "_Main.htm", unit);
  ASSERT_TRUE(ConvertToSrc(doc_.path(), src_.path()).ok());
  Page("A_Main.htm", "changed");
  Page("C_Main.htm", "changed");
  FaultEnv env;  // as a folder without write access would
  env.failNth(Op::kCreate, 1, ErrorCode::kAccessDenied, true);

  const Report report = ConvertToSrc(doc_.path(), src_.path(), {.env = &env});

  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].what, "cannot write to SRC folder");
  EXPECT_EQ(report.failures[0].path, src_.path());
  ASSERT_EQ(report.files.size(), 1u);  // B.SRC is up to date and needs no write
  EXPECT_EQ(report.files[0].outcome, Outcome::kUnchanged);
}

// Each authoring mistake gives one warning that names the page; the pages
// that are fine give none.
TEST_F(ConvertTest, AuthoringMistakesAreNamed) {
  Page("Pump_Main.htm",
       "\xEF\xBB\xBFhead\r\nsee @@&amp;name@ and\r\n@@&amp;ref@@ ok\r\n@@amp;name@@");
  Page("Pump_Alarms.htm", "plural");
  Page("Pump-BACNET.HTM", "dash");
  Page("Pump_HDLOG.html", "html");
  Page("Orphan_ALARM.HTM", "no main page");
  Page("Valve_Main.htm", "fine @@&amp;name@@ &amp; more");
  Page("Valve_Alarm.htm", "fine");
  Page("index.htm", "not a unit page");
  Page("Maintenance.htm", "not a unit page either");

  const Report report = ConvertToSrc(doc_.path(), src_.path());

  EXPECT_TRUE(report.ok());
  EXPECT_EQ(report.files.size(), 2u);
  std::vector<std::string> warnings = report.warnings;
  std::sort(warnings.begin(), warnings.end());
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "page belongs to no unit: " + Doc("Orphan_ALARM.HTM"),
                "page belongs to no unit: " + Doc("Pump-BACNET.HTM"),
                "page belongs to no unit: " + Doc("Pump_Alarms.htm"),
                "page belongs to no unit: " + Doc("Pump_HDLOG.html"),
                "page starts with a byte order mark: " + Doc("Pump_Main.htm"),
                "placeholder not rewritten in line 2 and 1 more lines: " + Doc("Pump_Main.htm"),
            }));
  // The byte order mark still passes through as it is.
  EXPECT_NE(ReadFile(Src("PUMP.SRC")).find(kP + "\xEF\xBB\xBFhead\r\n"), std::string::npos);

  // The same warnings when checking.
  const Report check = CheckSrc(doc_.path(), src_.path());
  std::vector<std::string> checked = check.warnings;
  std::sort(checked.begin(), checked.end());
  EXPECT_EQ(checked, warnings);
}

TEST_F(ConvertTest, CompanionsThatDifferOnlyInLetterCaseAreNamed) {
  if (!testing::TellsCaseApart(doc_.path())) GTEST_SKIP() << "the folder ignores letter case";
  Page("Pump_Main.htm", "m");
  Page("PUMP_ALARM.HTM", "used");
  Page("pump_alarm.htm", "not used");
  const Report report = ConvertToSrc(doc_.path(), src_.path());
  EXPECT_TRUE(report.ok());
  EXPECT_EQ(report.warnings,
            std::vector<std::string>{"page differs only in letter case from the one used "
                                     "(PUMP_ALARM.HTM): " +
                                     Doc("pump_alarm.htm")});
  EXPECT_NE(ReadFile(Src("PUMP.SRC")).find(kP + "used\r\n"), std::string::npos);
}

// Several units at once tell exactly what one after another tells, in the
// same order, and leave the same files: written, unchanged, failed, warned
// about and pruned alike.
TEST_F(ConvertTest, UnitsConvertedAtOnceTellTheSameAsOneAfterAnother) {
  std::string big;
  while (big.size() < 600 << 10) big += "a line @@&amp;name@@ long enough\r\n";
  for (int u = 0; u < 150; ++u) {  // more than the workers keep in hand
    const std::string unit = "Unit" + std::to_string(u);
    Page(unit + "_Main.htm", u % 25 == 0 ? big : "main " + unit);
    if (u % 3 == 0) Page(unit + "_ALARM.HTM", "alarm @@&amp;ref@ " + unit);
    if (u % 4 == 0) Page(unit + "_hdlog.htm", "\xEF\xBB\xBFlog");
  }
  MakeFolder(Doc("Unit7_BACNET.HTM"));  // no page: a failure of its unit
  Page("Unit9_Alarms.htm", "no unit's");
  // Two SRC folders alike: an up-to-date file, a stale one, a leftover.
  TempDir other;
  for (const std::string& folder : {src_.path(), other.path()}) {
    ConvertToSrc(doc_.path(), folder);
    WriteFile(folder + kSeparator + "UNIT2.SRC", "stale");
    WriteFile(folder + kSeparator + "GONE.SRC", ReadFile(folder + kSeparator + "UNIT3.SRC"));
  }

  // What a run tells, in order, with the SRC folder's path left out.
  const auto told = [&](const std::string& folder, unsigned workers) {
    std::vector<std::string> log;
    const auto relative = [&](std::string text) {
      for (size_t at; (at = text.find(folder)) != std::string::npos;)
        text.replace(at, folder.size(), "SRC");
      return text;
    };
    const RunOptions options{
        .onFile =
            [&](const FileResult& file) {
              std::string line = "file " + relative(file.path) + " " +
                                 std::to_string(static_cast<int>(file.outcome));
              for (std::string_view section : file.sections) line.append(" ").append(section);
              log.push_back(line);
            },
        .onFailure =
            [&](const Failure& failure) {
              log.push_back("failure " + relative(FormatFailure(failure)));
            },
        .onWarning =
            [&](const std::string& warning) { log.push_back("warning " + relative(warning)); },
        .onPageRead = [&](const std::string& page) { log.push_back("page " + page); },
        .prune = true,
        .workers = workers};
    const Report report = ConvertToSrc(doc_.path(), folder, options);
    EXPECT_TRUE(report.complete);
    return log;
  };

  const std::vector<std::string> one = told(src_.path(), 1);
  const std::vector<std::string> many = told(other.path(), 4);
  EXPECT_EQ(many, one);
  // Each kind of news is among it, so the comparison covers all of them.
  const std::string inSrc = std::string("file SRC") + kSeparator;
  for (const std::string& line : std::vector<std::string>{
           inSrc + "UNIT2.SRC 0 general", inSrc + "UNIT0.SRC 1 general historic data alarming",
           inSrc + "GONE.SRC 4", "warning page belongs to no unit: " + Doc("Unit9_Alarms.htm"),
           "warning page starts with a byte order mark: " + Doc("Unit4_hdlog.htm"),
           "warning placeholder not rewritten in line 1: " + Doc("Unit3_ALARM.HTM"),
           "page " + Doc("Unit5_Main.htm")}) {
    EXPECT_NE(std::find(one.begin(), one.end(), line), one.end()) << line;
  }
  EXPECT_EQ(std::count_if(one.begin(), one.end(),
                          [&](const std::string& line) {
                            return line.starts_with("failure cannot open page: " +
                                                    Doc("Unit7_BACNET.HTM"));
                          }),
            1);
  EXPECT_EQ(ListNames(other.path()), ListNames(src_.path()));
  for (const std::string& name : ListNames(src_.path())) {
    EXPECT_TRUE(testing::SameBytes(ReadFile(other.path() + kSeparator + name), ReadFile(Src(name))))
        << name;
  }
}

// An Env that throws where a page of the given name is opened, as a
// failing allocation or library call would.
class ThrowingEnv final : public testing::ForwardingEnv {
 public:
  explicit ThrowingEnv(std::string page) : page_(std::move(page)) {}
  Failure OpenReadable(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    if (path.ends_with(page_)) throw std::runtime_error("thrown at " + page_);
    return base().OpenReadable(path, file);
  }

 private:
  std::string page_;
};

// Something thrown, by the caller's function or inside a unit's conversion,
// ends a run on several threads as it ends one on one: it reaches the
// caller, the units before it are written, and no temporary file is left.
TEST_F(ConvertTest, AnExceptionEndsARunOnSeveralThreadsAsOnOne) {
  for (int u = 0; u < 200; ++u) Page("U" + std::to_string(u) + "_Main.htm", "a line");
  const auto onlySrcFiles = [](const std::string& folder) {
    const std::vector<std::string> names = ListNames(folder);
    return std::all_of(names.begin(), names.end(),
                       [](const std::string& name) { return name.ends_with(".SRC"); });
  };
  for (const unsigned workers : {1u, 4u}) {
    TempDir callerThrows;
    const RunOptions throwing{.onFile = [](const FileResult&) { throw std::runtime_error("no"); },
                              .workers = workers};
    EXPECT_THROW(ConvertToSrc(doc_.path(), callerThrows.path(), throwing), std::runtime_error);
    EXPECT_TRUE(Exists(callerThrows.path() + kSeparator + "U0.SRC")) << workers;
    EXPECT_TRUE(onlySrcFiles(callerThrows.path())) << workers;

    TempDir unitThrows;
    ThrowingEnv env("U150_Main.htm");
    EXPECT_THROW(ConvertToSrc(doc_.path(), unitThrows.path(), {.env = &env, .workers = workers}),
                 std::runtime_error);
    // Units go in byte order of their pages' names: "U149_..." and "U10_..."
    // come before "U150_...", "U1_..." after it.
    for (const std::string unit : {"U0", "U10", "U100", "U149"}) {
      EXPECT_TRUE(Exists(unitThrows.path() + kSeparator + unit + ".SRC")) << unit << " " << workers;
    }
    EXPECT_FALSE(Exists(unitThrows.path() + kSeparator + "U150.SRC")) << workers;
    EXPECT_TRUE(onlySrcFiles(unitThrows.path())) << workers;
  }
}

// A name that grows past the file system's limit when upper-cased ("ɐ" is
// two bytes, "Ɐ" three) says so, before anything is made.
TEST_F(ConvertTest, AnSrcNameTooLongForTheFileSystemSaysSo) {
  if (kSeparator != '/') GTEST_SKIP() << "names are counted in UTF-16 units on Windows";
  std::string stem;
  for (int i = 0; i < 120; ++i) stem += "ɐ";
  Page(stem + "_Main.htm", "m");  // 249 bytes: a name the file system takes
  std::string upper;
  for (int i = 0; i < 120; ++i) upper += "Ɐ";
  for (const bool check : {false, true}) {
    const Report report =
        check ? CheckSrc(doc_.path(), src_.path()) : ConvertToSrc(doc_.path(), src_.path());
    ASSERT_EQ(report.failures.size(), 1u) << check;
    EXPECT_EQ(report.failures[0].what, "the SRC file name is too long for the file system");
    EXPECT_EQ(report.failures[0].path, Src(upper + ".SRC"));
    EXPECT_EQ(report.failures[0].code, ErrorCode::kNameTooLong);
    EXPECT_TRUE(ListNames(src_.path()).empty());
  }
}

// The fault environment is shared by units converted at once: its counts
// are exact whatever the threads do.
TEST(FaultEnvTest, CountsExactlyFromSeveralThreads) {
  FaultEnv env;
  constexpr int kThreads = 4;
  constexpr int kSteps = 1000000;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&env] {
        for (int i = 0; i < kSteps; ++i) {
          ASSERT_FALSE(env.step(Op::kRead, "x"));
          env.addWritten(1);
        }
      });
    }
  }
  EXPECT_EQ(env.count(Op::kRead), kThreads * kSteps);
  EXPECT_EQ(env.bytesWritten(), std::uint64_t{kThreads} * kSteps);
}

// SRC files that are links to one file: it ends as one thread leaves it,
// with the later unit's bytes, also where several threads are asked for.
TEST_F(ConvertTest, SrcFilesLinkedToOneFileEndWithTheLaterUnit) {
  std::string big;
  while (big.size() < 1 << 20) big += "a long page line\n";
  Page("U0_Main.htm", big);
  Page("U1_Main.htm", "the later unit");
  WriteFile(Src("target.txt"), "");
  if (!Link(Src("target.txt"), Src("U0.SRC")) || !Link(Src("target.txt"), Src("U1.SRC"))) {
    GTEST_SKIP() << "no symbolic links here";
  }
  ASSERT_TRUE(ConvertToSrc(doc_.path(), src_.path(), {.workers = 4}).ok());
  EXPECT_NE(ReadFile(Src("target.txt")).find(kP + "the later unit\r\n"), std::string::npos);
}

// Stopped while several units are being written, a run leaves each SRC
// file either as it was or complete, and no temporary file.
TEST_F(ConvertTest, AStopRequestWithUnitsAtOnceLeavesOnlyCompleteFiles) {
  std::string big;
  while (big.size() < 2 << 20) big += "a long page line\n";
  for (int u = 0; u < 8; ++u) Page("Unit" + std::to_string(u) + "_Main.htm", big);
  TempDir whole;
  ASSERT_TRUE(ConvertToSrc(doc_.path(), whole.path()).ok());
  WriteFile(Src("UNIT5.SRC"), "previous");
  std::atomic<int> stop{0};
  const RunOptions options{
      .onPageRead = [&](const std::string&) { stop = 2; }, .stop = &stop, .workers = 3};

  const Report report = ConvertToSrc(doc_.path(), src_.path(), options);

  EXPECT_FALSE(report.complete);
  EXPECT_TRUE(report.ok());
  for (const std::string& name : ListNames(src_.path())) {
    const std::string bytes = ReadFile(Src(name));
    if (name == "UNIT5.SRC" && bytes == "previous") continue;
    EXPECT_TRUE(testing::SameBytes(bytes, ReadFile(whole.path() + kSeparator + name))) << name;
  }
}

TEST_F(ConvertTest, AStopRequestEndsTheRunAndLeavesTheFileBeingWrittenAlone) {
  std::string big;
  while (big.size() < 2 << 20) big += "a long page line\n";
  for (const char* unit : {"A", "B", "C"}) Page(std::string(unit) + "_Main.htm", big);
  WriteFile(Src("B.SRC"), "previous");
  std::atomic<int> stop{0};
  FaultEnv env;
  std::vector<std::string> written;
  const RunOptions options{.onFile = [&](const FileResult& file) { written.push_back(file.path); },
                           .onPageRead =
                               [&](const std::string& page) {
                                 if (page == Doc("A_Main.htm"))
                                   stop = 2;  // as Ctrl-C would, during the first unit
                               },
                           .stop = &stop,
                           .env = &env};

  const Report report = ConvertToSrc(doc_.path(), src_.path(), options);

  EXPECT_FALSE(report.complete);
  EXPECT_TRUE(report.ok());
  EXPECT_TRUE(written.empty());  // A was read whole, but its file not yet put in place
  EXPECT_EQ(ListNames(src_.path()), std::vector<std::string>{"B.SRC"});
  EXPECT_EQ(ReadFile(Src("B.SRC")), "previous");
}

}  // namespace
}  // namespace orvenna
