#include "main_form.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include "code_page.h"
#include "convert.h"
#include "form_texts.h"
#include "gate_env.h"
#include "names.h"
#include "test_support.h"

namespace orvenna {
namespace {

using testing::Exists;
using testing::GateEnv;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A face without a window: boxes are strings, the file-open dialog answers
// from a script, messages and the ways out are recorded. Closing the window
// runs the form's unload step, as a real face does; once closed, the boxes
// are gone and read as empty.
class ScriptedView final : public FormView {
 public:
  std::string doc, src;
  // Where set, the boxes show text that is not valid UTF-8 as a toolkit
  // does: each byte above ASCII becomes U+FFFD.
  bool showsUtf8Only = false;
  // Runs while the next message is up (a message box runs events
  // meanwhile), once.
  std::function<void()> duringMessage;
  std::deque<std::optional<std::string>> answers;           // nothing: cancelled
  std::vector<std::pair<FolderPicker, std::string>> asked;  // picker, initial folder
  std::vector<FormMessage> messages;
  std::vector<bool> openAtMessage;
  bool open = true;
  bool ended = false;
  MainForm* form = nullptr;

  std::string FolderText(FolderBox box) const override {
    if (!open) return {};
    return box == FolderBox::kDoc ? doc : src;
  }
  void SetFolderText(FolderBox box, const std::string& text) override {
    std::string shown = text;
    if (showsUtf8Only && !IsValidUtf8(text)) {
      shown.clear();
      for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x80) {
          shown += c;
        } else {
          shown += "\xEF\xBF\xBD";
        }
      }
    }
    (box == FolderBox::kDoc ? doc : src) = shown;
  }
  std::optional<std::string> ShowOpen(const FolderPicker& picker,
                                      const std::string& initialFolder) override {
    asked.emplace_back(picker, initialFolder);
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowMessage(const FormMessage& message) override {
    messages.push_back(message);
    openAtMessage.push_back(open);
    if (duringMessage) std::exchange(duringMessage, nullptr)();
  }
  void CloseWindow() override {
    ++closes;
    form->Unload();
    open = false;
  }
  void EndProgram() override {
    ++ends;
    ended = true;
  }
  void RunStarted() override { ++runsStarted; }
  void ShowProgress(const std::string& text, size_t done, size_t units) override {
    progress.push_back(text);
    EXPECT_LE(done, units);
  }
  void RunEnded() override { ++runsEnded; }
  void TickSoon() override { ++wakes; }

  int runsStarted = 0, runsEnded = 0;
  std::atomic<int> wakes{0};  // TickSoon comes from the run's thread
  int closes = 0, ends = 0;
  std::vector<std::string> progress;
};

// Calls the form's Tick, as a face's timer does, until the run is over.
void RunToEnd(MainForm& form) {
  while (form.running()) {
    form.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A form on `doc` and `src` whose run waits at opening `page` until the
// test releases it.
struct HeldRun {
  HeldRun(std::string page, const std::string& settingsFolder, const std::string& doc,
          const std::string& src)
      : gate(std::move(page)), form(view, settingsFolder, gate) {
    view.form = &form;
    view.doc = doc;
    view.src = src;
  }
  ScriptedView view;
  GateEnv gate;
  MainForm form;
};

class MainFormTest : public ::testing::Test {
 protected:
  MainFormTest() : form(view, settings.path()) { view.form = &form; }

  std::string SettingsFile() const { return settings / "settings.ini"; }
  void Convert() {
    form.ConvertToSrc();
    RunToEnd(form);
  }
  static std::string Saved(const std::string& docText, const std::string& srcText) {
    return docText + "\r\n" + srcText + "\r\n";
  }

  TempDir settings, doc, src;
  ScriptedView view;
  MainForm form;
};

// The settings file's lines fill the boxes; what is missing stays empty.
TEST_F(MainFormTest, LoadFillsTheBoxesFromTheSettingsFile) {
  const struct {
    const char* file;  // nullptr: no file
    const char* doc;
    const char* src;
  } cases[] = {
      {nullptr, "", ""},
      {" /doc \r\n/src\r\n", " /doc ", "/src"},
      {"only\r\n", "only", ""},
      {"\r\n/src\r\n", "", "/src"},
      {"a\r\nb\r\nthird\r\n", "a", "b"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(testing::PathOf(SettingsFile()));
    if (c.file) WriteFile(SettingsFile(), c.file);
    view.doc = view.src = "typed";
    form.Load();
    EXPECT_EQ(view.doc, c.doc) << (c.file ? c.file : "no file");
    EXPECT_EQ(view.src, c.src) << (c.file ? c.file : "no file");
  }
}

TEST_F(MainFormTest, ConvertWritesSrcFilesThenClosesAndSaves) {
  WriteFile(doc / "Pump_Main.htm", "m");
  view.doc = doc.path();
  view.src = src.path();
  Convert();
  EXPECT_TRUE(Exists(src / "PUMP.SRC"));
  EXPECT_FALSE(view.open);
  EXPECT_FALSE(view.ended);
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(ReadFile(SettingsFile()), Saved(doc.path(), src.path()));
}

TEST_F(MainFormTest, WarningsAreShownBeforeTheWindowCloses) {
  if (!testing::TellsCaseApart(doc.path())) GTEST_SKIP() << "one file for both names here";
  WriteFile(doc / "Pump_Main.htm", "a");
  WriteFile(doc / "PUMP_MAIN.htm", "b");  // both give PUMP.SRC
  view.doc = doc.path();
  view.src = src.path();
  Convert();
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].heading, texts::kWrittenWithWarnings);
  ASSERT_EQ(view.messages[0].details.size(), 1u);
  EXPECT_TRUE(view.messages[0].details[0].starts_with("warning: "));
  EXPECT_NE(view.messages[0].details[0].find(doc / "PUMP_MAIN.htm"), std::string::npos);
  EXPECT_EQ(view.openAtMessage, std::vector<bool>{true});
  EXPECT_FALSE(view.open);
  EXPECT_EQ(ReadFile(SettingsFile()), Saved(doc.path(), src.path()));
}

// A companion page hidden by its attributes keeps its section: the run is a
// success only where nothing was left out.
TEST_F(MainFormTest, HiddenAndSystemCompanionPagesKeepTheirSections) {
  WriteFile(doc / "Pump_Main.htm", "m");
  WriteFile(doc / "Pump_HDLOG.HTM", "h");
  WriteFile(doc / "Pump_ALARM.HTM", "a");
  if (!testing::SetHiddenAttribute(doc / "Pump_HDLOG.HTM", false)) {
    GTEST_SKIP() << "no hidden attribute here";
  }
  ASSERT_TRUE(testing::SetHiddenAttribute(doc / "Pump_ALARM.HTM", true));
  view.doc = doc.path();
  view.src = src.path();
  Convert();
  EXPECT_TRUE(view.messages.empty());
  EXPECT_FALSE(view.open);
  const std::string written = ReadFile(src / "PUMP.SRC");
  for (const char* line : {"\"QVZ_Documentation.htm\" h\r\n", "\"QVZ_Documentation.htm\" a\r\n"}) {
    EXPECT_NE(written.find(line), std::string::npos) << line;
  }
}

// The heading names what went wrong: the run could not start, no unit was
// written, or some were. The window stays open and nothing is saved.
TEST_F(MainFormTest, AFailedConversionIsShownAndTheWindowStaysOpen) {
  const struct {
    const char* name;
    bool docExists, srcExists;
    std::string_view heading;
    const char* entry;
  } cases[] = {
      {"documentation folder missing", false, true, texts::kNothingConverted, "cannot list folder"},
      {"SRC folder missing", true, false, texts::kNothingConverted, "cannot use SRC folder"},
      {"one SRC file in the way", true, true, texts::kSomeNotConverted, "VALVE.SRC"},
  };
  for (const auto& c : cases) {
    TempDir base;
    view.doc = base / "doc";
    view.src = base / "src";
    if (c.docExists) {
      testing::MakeFolder(view.doc);
      WriteFile(JoinPath(view.doc, "Pump_Main.htm"), "p");
      WriteFile(JoinPath(view.doc, "Valve_Main.htm"), "v");
    }
    if (c.srcExists) {
      testing::MakeFolder(view.src);
      testing::MakeFolder(JoinPath(view.src, "VALVE.SRC"));  // a folder where a file belongs
    }
    view.messages.clear();
    Convert();
    ASSERT_EQ(view.messages.size(), 1u) << c.name;
    EXPECT_EQ(view.messages[0].heading, c.heading) << c.name;
    ASSERT_FALSE(view.messages[0].details.empty()) << c.name;
    EXPECT_NE(view.messages[0].details[0].find(c.entry), std::string::npos)
        << c.name << ": " << view.messages[0].plainText();
    EXPECT_TRUE(view.open) << c.name;
    EXPECT_FALSE(Exists(SettingsFile())) << c.name;
  }
}

TEST_F(MainFormTest, ALongReportIsOneLinePerKindWithEveryEntryInTheDetails) {
  for (int i = 0; i < 12; ++i) {
    const std::string unit = "VALVE" + std::to_string(i);
    WriteFile(doc / (unit + "_Main.htm"), "v");
    testing::MakeFolder(src / (unit + ".SRC"));  // a folder where the file belongs
  }
  view.doc = doc.path();
  view.src = src.path();
  Convert();
  ASSERT_EQ(view.messages.size(), 1u);
  const FormMessage& message = view.messages[0];
  // One line for the twelve failures of one kind; every one in the details.
  EXPECT_EQ(message.heading, texts::kNoSrcWritten);
  ASSERT_EQ(message.summary.size(), 3u) << message.plainText();
  EXPECT_EQ(message.summary[0], "DOC folder: " + doc.path());
  EXPECT_EQ(message.summary[1], "SRC folder: " + src.path());
  EXPECT_TRUE(message.summary[2].ends_with(" (12): VALVE0.SRC, VALVE10.SRC, VALVE11.SRC, ..."))
      << message.summary[2];
  ASSERT_EQ(message.details.size(), 12u);
  EXPECT_NE(message.detailsText().find(src / "VALVE11.SRC"), std::string::npos);
}

// A box that holds one path in double quotes names that path; any other
// text stays as it is.
TEST(FolderFromBoxTextTest, TakesAQuotedPathWithoutItsQuotes) {
  const struct {
    const char* text;
    const char* folder;
  } cases[] = {
      {"\"C:\\Projects\\Docs\"", "C:\\Projects\\Docs"},
      {"  \"C:\\My Docs\"  ", "C:\\My Docs"},
      {"\" /doc \"", " /doc "},  // inside the quotes nothing is trimmed
      {"\"/home/ä b\"", "/home/ä b"},
      {"C:\\Docs", "C:\\Docs"},
      {" C:\\Docs ", " C:\\Docs "},
      {"\"C:\\Docs", "\"C:\\Docs"},
      {"C:\\Docs\"", "C:\\Docs\""},
      {"\"a\" \"b\"", "\"a\" \"b\""},
      {"\"a\"b\"", "\"a\"b\""},
      {"\"\"", "\"\""},
      {" \" ", " \" "},
      {"'C:\\Docs'", "'C:\\Docs'"},
      {"\t\"C:\\Docs\"", "\t\"C:\\Docs\""},
      {"", ""},
      {"   ", "   "},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderFromBoxText(c.text), c.folder) << c.text;
}

// Quoted folders convert, the boxes then show them without the quotes, and
// the settings file never stores them.
TEST_F(MainFormTest, QuotedFoldersAreTakenWithoutTheirQuotes) {
  WriteFile(doc / "Pump_Main.htm", "m");
  view.doc = "\"" + doc.path() + "\"";
  view.src = "  \"" + src.path() + "\" ";
  Convert();
  EXPECT_TRUE(view.messages.empty());
  EXPECT_TRUE(Exists(src / "PUMP.SRC"));
  EXPECT_EQ(view.doc, doc.path());
  EXPECT_EQ(view.src, src.path());
  EXPECT_EQ(ReadFile(SettingsFile()), Saved(doc.path(), src.path()));

  // Closing another window saves its folder without the quotes too.
  ScriptedView other;
  MainForm closing(other, settings.path());
  other.form = &closing;
  other.doc = "\"" + doc.path() + "\"";
  other.src = src.path();
  other.CloseWindow();
  EXPECT_EQ(other.doc, doc.path());
  EXPECT_EQ(ReadFile(SettingsFile()), Saved(doc.path(), src.path()));
}

TEST_F(MainFormTest, ExitEndsWithoutSaving) {
  WriteFile(SettingsFile(), "old doc\r\nold src\r\n");
  view.doc = doc.path();
  view.src = src.path();
  form.Exit();
  EXPECT_TRUE(view.ended);
  EXPECT_TRUE(view.open);  // no unload step
  EXPECT_EQ(ReadFile(SettingsFile()), "old doc\r\nold src\r\n");
}

// The window goes once. A way out taken while the warnings message is up
// (the session ends, or the window is closed) closes and saves; when the
// message returns, the form's own close after it does nothing, and the
// boxes of the gone window are not saved over the folders.
TEST_F(MainFormTest, TheWindowGoesOnceWhateverComesWhileAMessageIsUp) {
  WriteFile(doc / "Pump_Main.htm", "\xEF\xBB\xBFm");  // a byte order mark: a warning
  const struct {
    const char* name;
    std::function<void(MainForm&, ScriptedView&)> way;
  } cases[] = {
      {"the session ends", [](MainForm& f, ScriptedView&) { f.EndSession(); }},
      {"the window is closed",
       [](MainForm& f, ScriptedView& v) {
         if (f.QueryClose()) v.CloseWindow();
       }},
  };
  for (const auto& c : cases) {
    TempDir config;
    ScriptedView other;
    MainForm form2(other, config.path());
    other.form = &form2;
    other.doc = doc.path();
    other.src = src.path();
    other.duringMessage = [&] { c.way(form2, other); };
    form2.ConvertToSrc();
    RunToEnd(form2);
    ASSERT_EQ(other.messages.size(), 1u) << c.name;
    EXPECT_EQ(other.messages[0].heading, texts::kWrittenWithWarnings) << c.name;
    EXPECT_EQ(other.closes, 1) << c.name;
    EXPECT_FALSE(other.ended) << c.name;
    EXPECT_EQ(ReadFile(config / "settings.ini"), Saved(doc.path(), src.path())) << c.name;
    // Later ways out find the window gone.
    form2.Unload();
    form2.Exit();
    EXPECT_FALSE(form2.QueryClose()) << c.name;
    EXPECT_EQ(other.ends, 0) << c.name;
    EXPECT_EQ(ReadFile(config / "settings.ini"), Saved(doc.path(), src.path())) << c.name;
  }
}

// The session's end while the message of a failed save is up ends the
// program at once; nothing is saved a second time.
TEST_F(MainFormTest, TheSessionsEndDuringTheNotSavedMessageEndsTheProgram) {
  WriteFile(settings / "config", "a file where the folder belongs");
  ScriptedView other;
  MainForm failing(other, settings / "config/orvenna");
  other.form = &failing;
  other.duringMessage = [&] { failing.EndSession(); };
  other.CloseWindow();
  ASSERT_EQ(other.messages.size(), 1u);
  EXPECT_EQ(other.messages[0].heading, texts::kNotSaved);
  EXPECT_EQ(other.closes, 1);
  EXPECT_EQ(other.ends, 1);
}

// A folder whose name the face cannot show as it is (bytes that are not
// UTF-8 on Linux; a name in the ANSI code page on Windows) is converted and
// saved as the settings file held it while its box is not edited.
TEST_F(MainFormTest, AFolderTheFaceCannotShowKeepsItsBytes) {
  const std::string held = JoinPath(doc.path(), "Anlagen\xFC");  // as the file holds it
  std::string folder = held;                                     // as the system names it
  if (kSeparator == '\\') {
    if (!CodePageToUtf8("\xFC").has_value() || *CodePageToUtf8("\xFC") != "\xC3\xBC") {
      GTEST_SKIP() << "the ANSI code page is not 1252 here";
    }
    folder = JoinPath(doc.path(), "Anlagen\xC3\xBC");
  }
  testing::MakeFolder(folder);
  WriteFile(JoinPath(folder, "Pump_Main.htm"), "m");
  const std::string file = held + "\r\n" + src.path() + "\r\n";
  view.showsUtf8Only = true;

  WriteFile(SettingsFile(), file);
  form.Load();
  Convert();
  EXPECT_TRUE(view.messages.empty()) << view.messages[0].plainText();
  EXPECT_TRUE(Exists(src / "PUMP.SRC"));
  EXPECT_FALSE(view.open);
  EXPECT_EQ(ReadFile(SettingsFile()), file);

  // Only the edited box changes.
  ScriptedView other;
  other.showsUtf8Only = true;
  MainForm again(other, settings.path());
  other.form = &again;
  again.Load();
  other.src = "/edited";
  again.Unload();
  EXPECT_EQ(ReadFile(SettingsFile()), held + "\r\n/edited\r\n");
}

TEST_F(MainFormTest, UnloadSavesTheBoxesAsTheyStand) {
  WriteFile(SettingsFile(), "old doc\r\nold src\r\n");
  view.doc = " spaced ";
  view.src = "";
  form.Unload();
  EXPECT_EQ(ReadFile(SettingsFile()), " spaced \r\n\r\n");
  EXPECT_TRUE(view.messages.empty());
}

TEST_F(MainFormTest, SavingMakesAMissingSettingsFolder) {
  ScriptedView other;
  MainForm elsewhere(other, settings / "config/orvenna");
  other.doc = "d";
  elsewhere.Unload();
  EXPECT_EQ(ReadFile(settings / "config/orvenna/settings.ini"), "d\r\n\r\n");
  EXPECT_TRUE(other.messages.empty());
}

// A save that fails is shown with the path and the system's reason for the
// step that failed.
TEST_F(MainFormTest, AFailedSaveIsShownWithItsReason) {
  WriteFile(settings / "config", "a file where the folder belongs");
  testing::MakeFolder(settings / "folder");
  testing::MakeFolder(settings / "folder/settings.ini");  // a folder where the file belongs
  const struct {
    std::string folder;
    const char* what;
    std::string path;
  } cases[] = {
      {settings / "config/orvenna", "cannot make the settings folder: ", settings / "config"},
      {settings / "folder", "", JoinPath(settings / "folder", "settings.ini")},
  };
  for (const auto& c : cases) {
    ScriptedView other;
    MainForm failing(other, c.folder);
    failing.Unload();
    ASSERT_EQ(other.messages.size(), 1u) << c.folder;
    const FormMessage& message = other.messages[0];
    EXPECT_EQ(message.heading, texts::kNotSaved);
    ASSERT_EQ(message.details.size(), 1u);
    EXPECT_TRUE(message.details[0].starts_with(c.what)) << message.details[0];
    EXPECT_NE(message.details[0].find(c.path + ": "), std::string::npos) << message.details[0];
  }
}

// An empty box is not converted (it would name the root folder): the window
// says which box is empty and stays open. Closing still saves both boxes.
TEST_F(MainFormTest, AnEmptyBoxIsNotConverted) {
  WriteFile(doc / "Pump_Main.htm", "m");
  const struct {
    std::string doc, src;
    std::string_view message;
  } cases[] = {
      {"", "", texts::kNoDocFolder},
      {"", src.path(), texts::kNoDocFolder},
      {doc.path(), "", texts::kNoSrcFolder},
  };
  for (const auto& c : cases) {
    view.doc = c.doc;
    view.src = c.src;
    view.messages.clear();
    Convert();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].plainText(), c.message);
    EXPECT_EQ(view.runsStarted, 0);
    EXPECT_TRUE(view.open);
    EXPECT_TRUE(testing::ListNames(src.path()).empty());
  }
  view.doc = view.src = "";
  form.Unload();
  EXPECT_EQ(ReadFile(SettingsFile()), "\r\n\r\n");
}

// A run shows progress only once it took long enough, and ends it.
TEST_F(MainFormTest, ProgressComesAfterTheDelayAndGoesAtTheEnd) {
  for (const char* unit : {"A", "B", "C"}) WriteFile(doc / (std::string(unit) + "_Main.htm"), "x");
  view.doc = doc.path();
  view.src = src.path();
  form.setProgressDelay(std::chrono::hours(1));
  Convert();
  EXPECT_TRUE(view.progress.empty());  // a short run looks as without progress
  EXPECT_EQ(view.runsStarted, 1);
  EXPECT_EQ(view.runsEnded, 1);
  EXPECT_FALSE(view.open);

  HeldRun held("B_Main.htm", settings.path(), doc.path(), src.path());
  ScriptedView& other = held.view;
  GateEnv& gate = held.gate;
  MainForm& slow = held.form;
  slow.setProgressDelay(std::chrono::milliseconds(0));
  slow.ConvertToSrc();
  gate.WaitUntilReached();
  slow.ConvertToSrc();  // nothing starts a second run
  // The units are counted on the run's own thread, soon after it started.
  const auto counted = [&] {
    return !other.progress.empty() &&
           other.progress.back().find(" of 3 units") != std::string::npos;
  };
  for (int i = 0; i < 10000 && !counted(); ++i) {
    slow.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(other.progress.empty());
  EXPECT_NE(other.progress.back().find(" of 3 units"), std::string::npos) << other.progress.back();
  gate.Release();
  RunToEnd(slow);
  EXPECT_EQ(other.runsStarted, 1);
  EXPECT_EQ(other.runsEnded, 1);
  EXPECT_FALSE(other.open);
}

// The run wakes the window as it ends: one Tick then finishes it, without
// waiting for a timer.
TEST_F(MainFormTest, TheRunWakesTheWindowAsItEnds) {
  WriteFile(doc / "A_Main.htm", "a");
  HeldRun held("A_Main.htm", settings.path(), doc.path(), src.path());
  held.form.ConvertToSrc();
  held.gate.WaitUntilReached();
  EXPECT_EQ(held.view.wakes.load(), 0);
  held.gate.Release();
  for (int i = 0; i < 10000 && held.view.wakes.load() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(held.view.wakes.load(), 1);
  EXPECT_TRUE(held.form.running());  // finished on the window's thread only
  held.form.Tick();
  EXPECT_FALSE(held.form.running());
  EXPECT_EQ(held.view.runsEnded, 1);
  EXPECT_FALSE(held.view.open);
  EXPECT_TRUE(Exists(src / "A.SRC"));
}

// Cancel, Exit, closing and the session's end during a run stop it,
// dropping the unit being converted: every SRC file is complete or
// untouched, no temporary file is left. Then Cancel says how far it came,
// Exit ends without saving, closing and the session's end close and save.
// The first way out chosen wins: Exit then closing does not save, closing
// then Exit does.
TEST_F(MainFormTest, WaysOutDuringARun) {
  const char* const units[] = {"A", "B", "C", "D", "E", "F"};
  TempDir reference;
  for (const char* unit : units) {
    WriteFile(doc / (std::string(unit) + "_Main.htm"), std::string(5000, *unit) + "\r\nline");
  }
  ASSERT_TRUE(orvenna::ConvertToSrc(doc.path(), reference.path()).ok());
  enum Way { kCancel, kExit, kClose, kSessionEnd };
  const struct {
    const char* name;
    std::vector<Way> held;   // while the run is held in the middle of a unit
    std::vector<Way> after;  // once it may go on, before it is over
    bool ends, saves;
  } cases[] = {
      {"cancel", {kCancel}, {}, false, false},
      {"exit", {kExit}, {}, true, false},
      {"close", {kClose}, {}, false, true},
      {"session end", {}, {kSessionEnd}, false, true},
      {"exit, then close", {kExit, kClose}, {}, true, false},
      {"exit, then the session ends", {kExit}, {kSessionEnd}, true, false},
      {"close, then exit", {kClose, kExit}, {}, false, true},
  };
  for (const auto& c : cases) {
    TempDir out, config;
    WriteFile(config / "settings.ini", "old doc\r\nold src\r\n");
    HeldRun held("C_Main.htm", config.path(), doc.path(), out.path());
    ScriptedView& other = held.view;
    GateEnv& gate = held.gate;
    MainForm& form2 = held.form;
    const auto take = [&](Way way) {
      if (way == kCancel) form2.Cancel();
      if (way == kExit) form2.Exit();
      if (way == kClose) {
        EXPECT_FALSE(form2.QueryClose()) << c.name;
      }
      if (way == kSessionEnd) form2.EndSession();
    };
    form2.ConvertToSrc();
    gate.WaitUntilReached();
    for (const Way way : c.held) take(way);
    gate.Release();
    for (const Way way : c.after) take(way);
    RunToEnd(form2);

    // A way out taken while the unit was held drops it.
    if (!c.held.empty()) {
      EXPECT_FALSE(Exists(out / "C.SRC")) << c.name;
    }
    for (const std::string& name : testing::ListNames(out.path())) {
      EXPECT_EQ(ReadFile(out / name), ReadFile(reference / name)) << c.name << ": " << name;
    }
    EXPECT_EQ(other.runsEnded, 1) << c.name;
    if (c.held == std::vector<Way>{kCancel}) {
      ASSERT_EQ(other.messages.size(), 1u);
      EXPECT_TRUE(other.messages[0].heading.starts_with("The conversion was cancelled: "))
          << other.messages[0].heading;
      EXPECT_NE(other.messages[0].heading.find(" of 6 units were converted, the rest were not."),
                std::string::npos)
          << other.messages[0].heading;
    } else {
      EXPECT_TRUE(other.messages.empty()) << c.name;
    }
    EXPECT_EQ(other.ended, c.ends) << c.name;
    EXPECT_EQ(other.open, !c.saves) << c.name;
    EXPECT_EQ(other.closes + other.ends, c.held == std::vector<Way>{kCancel} ? 0 : 1) << c.name;
    EXPECT_EQ(ReadFile(config / "settings.ini"),
              c.saves ? Saved(doc.path(), out.path()) : "old doc\r\nold src\r\n")
        << c.name;
  }
}

// After Cancel the count is what is on disk: a unit put in place just
// before the stop counts, though the run was already asked to stop.
TEST_F(MainFormTest, TheCancelledCountIsWhatIsOnDisk) {
  for (const char* unit : {"A", "B", "C", "D", "E", "F"}) {
    WriteFile(doc / (std::string(unit) + "_Main.htm"), unit);
  }
  ScriptedView other;
  GateEnv gate("B.SRC", GateEnv::At::kReplacing);
  MainForm form2(other, settings.path(), gate);
  other.form = &form2;
  other.doc = doc.path();
  other.src = src.path();
  form2.ConvertToSrc();
  gate.WaitUntilReached();  // B.SRC is complete, not yet in place
  form2.Cancel();
  gate.Release();
  RunToEnd(form2);
  EXPECT_TRUE(Exists(src / "B.SRC"));
  const size_t written = testing::ListNames(src.path()).size();
  ASSERT_EQ(other.messages.size(), 1u);
  EXPECT_TRUE(other.messages[0].heading.starts_with(
      "The conversion was cancelled: " + std::to_string(written) + " of 6 units"))
      << other.messages[0].heading << " (" << written << " SRC files)";
}

// Each browse button asks for its own marker file; a confirmed file sets its
// box, a cancelled dialog leaves the box as it was.
TEST_F(MainFormTest, BrowseButtonsFillTheirBoxes) {
  const std::string chosenDoc = JoinPath(doc.path(), "doc_qvz_initialisationlibrary_main.htm");
  const std::string chosenSrc = JoinPath(src.path(), "QVZ_DOCUMENTATION.HTM");
  view.doc = "typed";
  view.src = "typed";
  view.answers = {chosenDoc, chosenSrc, std::nullopt, JoinPath(src.path(), "other.htm")};
  form.Browse(FolderBox::kDoc);
  form.Browse(FolderBox::kSrc);
  EXPECT_EQ(view.doc, doc.path());
  EXPECT_EQ(view.src, src.path());
  ASSERT_EQ(view.asked.size(), 2u);
  EXPECT_EQ(view.asked[0].first.title, texts::kPickerTitle);
  EXPECT_EQ(view.asked[0].first.filter(),
            "DOC_QVZ_InitialisationLibrary_Main.htm|DOC_QVZ_InitialisationLibrary_Main.htm");
  EXPECT_EQ(view.asked[1].first.title, texts::kPickerTitle);
  EXPECT_EQ(view.asked[1].first.filter(), "QVZ_DOCUMENTATION.HTM|QVZ_DOCUMENTATION.HTM");

  form.Browse(FolderBox::kSrc);  // cancelled
  EXPECT_EQ(view.src, src.path());
  form.Browse(FolderBox::kSrc);  // a file that is not the marker
  EXPECT_EQ(view.src, "");
}

// A dropped folder fills the box; a dropped file gives its folder, whatever
// its name; of several items the first counts; during a run a drop changes
// nothing.
TEST_F(MainFormTest, DroppedItemsFillTheirBox) {
  WriteFile(src / "notes.txt", "x");
  const struct {
    std::vector<std::string> items;
    FolderBox box;
    std::string doc, src;
  } cases[] = {
      {{doc.path()}, FolderBox::kDoc, doc.path(), "typed"},
      {{src / "notes.txt"}, FolderBox::kSrc, "typed", src.path()},
      {{src / "notes.txt", doc.path()}, FolderBox::kDoc, src.path(), "typed"},
      {{}, FolderBox::kDoc, "typed", "typed"},
  };
  for (const auto& c : cases) {
    view.doc = view.src = "typed";
    form.Drop(c.box, c.items);
    EXPECT_EQ(view.doc, c.doc) << c.items.size();
    EXPECT_EQ(view.src, c.src) << c.items.size();
  }

  WriteFile(doc / "A_Main.htm", "a");
  TempDir config, out;
  HeldRun held("A_Main.htm", config.path(), doc.path(), out.path());
  held.form.ConvertToSrc();
  held.gate.WaitUntilReached();
  const std::vector<std::string> dropped{src.path()};
  held.form.Drop(FolderBox::kDoc, dropped);
  EXPECT_EQ(held.view.doc, doc.path());
  held.gate.Release();
  RunToEnd(held.form);
}

// The dialog opens in the box's folder where that folder exists.
TEST_F(MainFormTest, TheDialogOpensInTheBoxFolderWhereItExists) {
  WriteFile(doc / "file.htm", "x");
  const struct {
    std::string box, initial;
  } cases[] = {
      {doc.path(), doc.path()},
      {doc / "missing", ""},
      {doc / "file.htm", ""},
      {"", ""},
      {" \"" + doc.path() + "\"", doc.path()},  // pasted with quotes
  };
  for (const auto& c : cases) {
    view.doc = c.box;
    view.answers = {std::nullopt};
    view.asked.clear();
    form.Browse(FolderBox::kDoc);
    ASSERT_EQ(view.asked.size(), 1u);
    EXPECT_EQ(view.asked[0].second, c.initial) << c.box;
    EXPECT_EQ(view.doc, c.box);
  }
}

TEST_F(MainFormTest, ConvertToHtmClosesAfterACompleteRunAndStaysOpenAfterAFailure) {
  view.doc = doc / "missing";
  form.ConvertToHtm();
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].heading, texts::kConversionStopped);
  EXPECT_TRUE(view.open);

  WriteFile(doc / "PUMP.SRC", "line\r\n");
  view.doc = doc.path();
  form.ConvertToHtm();
  EXPECT_TRUE(Exists(doc / "PUMP.HTM"));
  EXPECT_FALSE(view.open);
}

}  // namespace
}  // namespace orvenna
