#include "settings_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "env.h"
#include "forwarding_env.h"
#include "names.h"
#include "test_support.h"

namespace orvenna {
namespace {

using testing::Native;
using testing::TempDir;
using testing::WriteFile;

// The real file system, with the folders of installed programs set by the
// test, and one folder where this user may not write: a file cannot be made
// in it, as for a user without the right (which an administrator running
// the tests would have).
class PlacesEnv : public testing::ForwardingEnv {
 public:
  std::vector<std::string> programs;
  std::string readOnlyFolder;

  std::vector<std::string> ProgramsFolders() override { return programs; }
  Failure CreateTemporary(const std::string& target,
                          std::unique_ptr<TemporaryFile>& file) override {
    if (Failure failure = base().CreateTemporary(target, file)) return failure;
    if (readOnlyFolder.empty() || FolderOf(file->path()) != readOnlyFolder) return {};
    file.reset();
    return {ErrorCode::kAccessDenied, "", target, "Permission denied"};
  }
};

struct PlaceCase {
  const char* name;
  bool installed;      // the program lies in a folder of installed programs
  bool writable;       // this user may write in the program's folder
  const char* beside;  // settings.ini beside the program: "file", "link", "dangling link" or ""
  bool userFile;       // the user's own settings.ini exists
  char read;           // where settings.ini is read: 'P' beside the program, 'U' the user's
  char save;           // and where it is saved
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsPlacesTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(SettingsPlacesTest, ReadsAndSavesWhereTheProgramMayKeepIt) {
  const PlaceCase& c = GetParam();
  TempDir base, elsewhere;
  testing::MakeFolder(base / "Programs");
  testing::MakeFolder(base / "Unpacked");
  const std::string program =
      (c.installed ? base / "Programs" : base / "Unpacked") + kSeparator + "Orvenna";
  const std::string user = base / "config";
  testing::MakeFolder(program);
  const std::string beside = c.beside;
  if (beside == "file") WriteFile(JoinPath(program, "settings.ini"), "team doc\r\nteam src\r\n");
  if (beside.ends_with("link")) {
    const std::string target = elsewhere / "settings.ini";
    if (beside == "link") WriteFile(target, "a\r\nb\r\n");
    std::error_code error;
    std::filesystem::create_symlink(testing::PathOf(target),
                                    testing::PathOf(JoinPath(program, "settings.ini")), error);
    if (error) GTEST_SKIP() << "symbolic links cannot be made here";
  }
  if (c.userFile) {
    testing::MakeFolder(user);
    WriteFile(JoinPath(user, "settings.ini"), "my doc\r\nmy src\r\n");
  }
  const std::vector<std::string> before = testing::ListNames(program);

  PlacesEnv env;
  env.programs = {base / "Programs"};
  if (!c.writable) env.readOnlyFolder = program;
  const SettingsPlaces places = ChooseSettingsPlaces(program, user, env);

  EXPECT_EQ(places.read, c.read == 'P' ? program : user);
  EXPECT_EQ(places.save, c.save == 'P' ? program : user);
  // Nothing is left or made beside the program, the trial file included.
  EXPECT_EQ(testing::ListNames(program), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsPlacesTest,
    ::testing::Values(
        // Unpacked by hand: beside the program where it can write.
        PlaceCase{"UnpackedFirstRun", false, true, "", false, 'P', 'P'},
        PlaceCase{"UnpackedWithItsFile", false, true, "file", true, 'P', 'P'},
        PlaceCase{"UnpackedReadOnlyFirstRun", false, false, "", false, 'U', 'U'},
        // A file this user cannot write: read until the user's own exists.
        PlaceCase{"SharedFileFirstRun", false, false, "file", false, 'P', 'U'},
        PlaceCase{"SharedFileOnceTheUserSaved", false, false, "file", true, 'U', 'U'},
        // A link is written through, wherever it leads; one to nowhere cannot be.
        PlaceCase{"LinkBesideAReadOnlyProgram", false, false, "link", false, 'P', 'P'},
        PlaceCase{"DanglingLinkBesideAWritableProgram", false, true, "dangling link", false, 'P',
                  'U'},
        // Installed: never beside the program, even where it could write.
        PlaceCase{"InstalledWritableFirstRun", true, true, "", false, 'U', 'U'},
        PlaceCase{"InstalledWithATeamFile", true, true, "file", false, 'P', 'U'},
        PlaceCase{"InstalledOnceTheUserSaved", true, true, "file", true, 'U', 'U'},
        PlaceCase{"InstalledReadOnly", true, false, "", true, 'U', 'U'}),
    [](const auto& row) { return std::string(row.param.name); });

// Which program folders count as installed, for one folder of installed
// programs: name by name, and on Windows in any letter case.
TEST(SettingsPlacesTest, AFolderOfInstalledProgramsHoldsWhatLiesInsideIt) {
  TempDir base;
  const bool windows = kSeparator == '\\';
  const struct {
    const char* programs;  // written with '/', below `base`
    const char* program;
    bool installed;
  } cases[] = {
      {"Programs", "Programs/Orvenna", true},
      {"Programs", "Programs/Vendor/Orvenna/bin", true},
      {"Programs", "Programs", true},
      {"Programs/", "Programs/Orvenna/", true},
      {"Programs", "Programs Extra/Orvenna", false},
      {"Programs/Orvenna", "Programs", false},
      {"Programs", "PROGRAMS/Orvenna", windows},
  };
  for (const auto& c : cases) {
    const std::string program = Native(base / c.program);
    testing::MakeFolder(program);
    PlacesEnv env;
    env.programs = {Native(base / c.programs)};
    const SettingsPlaces places = ChooseSettingsPlaces(program, base / "config", env);
    EXPECT_EQ(places.save, c.installed ? base / "config" : program)
        << c.program << " in " << c.programs;
  }
}

// The platform's own check, where permissions bind the user running the
// tests: a read-only folder beside the program is read, not written.
TEST(SettingsPlacesTest, AReadOnlyProgramFolderIsReadButNotWritten) {
  TempDir program, user;
  WriteFile(program / "settings.ini", "team doc\r\nteam src\r\n");
  testing::SetReadOnly(program.path(), true);
  std::unique_ptr<TemporaryFile> probe;
  const bool writable = !DefaultEnv().CreateTemporary(program / "probe", probe);
  probe.reset();
  PlacesEnv env;  // no folder of installed programs
  const SettingsPlaces places = ChooseSettingsPlaces(program.path(), user / "orvenna", env);
  testing::SetReadOnly(program.path(), false);
  if (writable) GTEST_SKIP() << "permissions do not bind this user";
  EXPECT_EQ(places, SettingsPlaces(program.path(), user / "orvenna"));
  EXPECT_EQ(testing::ListNames(program.path()), std::vector<std::string>{"settings.ini"});
}

TEST(SettingsPlacesTest, AProgramFolderThatIsAFileSendsTheSettingsToTheUser) {
  TempDir base;
  WriteFile(base / "program", "not a folder");
  PlacesEnv env;
  EXPECT_EQ(ChooseSettingsPlaces(base / "program", base / "user", env),
            SettingsPlaces(base / "user"));
}

}  // namespace
}  // namespace orvenna
