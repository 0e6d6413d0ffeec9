#include "launcher/binary_launcher_base.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/iat_patch.h"
#include "tests/support/runfiles_folder.h"
#include "tests/support/scoped_environment_variable.h"
#include "tests/support/stderr_bytes.h"
#include "tests/support/utf8.h"
#include "util/win32.h"

namespace kiln::launcher {
namespace {

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

// Exposes the base's operations; Launch is never called.
class ProbeLauncher : public BinaryLauncherBase {
 public:
  using BinaryLauncherBase::BinaryLauncherBase;
  uint32_t Launch() override { return 0; }
  using BinaryLauncherBase::DefaultRunfilesDirectory;
  using BinaryLauncherBase::OptionalLaunchInfo;
  using BinaryLauncherBase::ProgramArguments;
  using BinaryLauncherBase::RequireLaunchInfo;
  using BinaryLauncherBase::Rlocation;
  using BinaryLauncherBase::RlocationEach;
  using BinaryLauncherBase::RunProcess;
};

using test::EnvironmentValue;
using test::SetEnvironmentValue;

// Each test runs in a fresh folder as current directory, with the runfiles
// variables cleared; both are restored afterwards.
class LauncherBaseTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }

  // The strings go into args_ first because argv_ holds bare pointers into them. A later call
  // replaces both without harming earlier launchers, which hold their arguments as strings of
  // their own; info_ they share by reference.
  ProbeLauncher Make(std::vector<std::wstring> args = {L"tool"}) {
    args_ = std::move(args);
    argv_.clear();
    for (auto& a : args_) argv_.push_back(a.data());
    // The base's copy constructor is deleted, so the launcher must be built in the return
    // statement; a named local could not be returned.
    return ProbeLauncher(info_, own_path_, static_cast<int>(argv_.size()),
                         argv_.data());
  }

  std::wstring LowerCwd() const { return core::AsciiLower(dir_.wstring()); }

  // Binary mode keeps a line feed as one byte, so a MANIFEST holds exactly the bytes given.
  void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // Initialised with {}, which Clang 14 needs for a const member whose
  // class has no constructor of its own.
  const test::ScopedRunfilesFolder folder_{};
  // Members are initialised in the order they are declared: folder_ must come before dir_, and
  // dir_ before own_path_.
  const fs::path dir_ = folder_.path();
  std::wstring own_path_ = (dir_ / L"Tool.exe").wstring();
  LaunchInfo info_ = {{"workspace_name", L"ws"},
                      {"symlink_runfiles_enabled", L"0"}};
  std::vector<std::wstring> args_;
  std::vector<wchar_t*> argv_;
};

// The runfiles directory shows in directory-mode Rlocation.
TEST_F(LauncherBaseTest, RunfilesDirectoryFromEnvironmentOrOwnPath) {
  struct Case {
    std::optional<std::wstring> runfiles_dir;
    std::wstring expected;  // "@" stands for the lower-cased current folder
  };
  // An empty variable counts as unset. A relative value is taken from the current folder, slashes
  // become backslashes and dot parts are resolved: in D:\a\.\B\..\c the "." drops out and "B\.."
  // cancels, which leaves d:\a\c.
  const Case cases[] = {
      {std::nullopt, L"@\\tool.exe.runfiles"},
      {L"", L"@\\tool.exe.runfiles"},
      {L"Out\\Run", L"@\\out\\run"},
      {L"C:/Data/RUN", L"c:\\data\\run"},
      {L"D:\\a\\.\\B\\..\\c", L"d:\\a\\c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runfiles_dir.value_or(L"(unset)"));
    SetEnvironmentValue(L"RUNFILES_DIR", c.runfiles_dir);
    std::wstring expected = c.expected;
    if (expected[0] == L'@') expected = LowerCwd() + expected.substr(1);
    EXPECT_EQ(Make().Rlocation(L"ws/x", true), expected + L"/ws/x");
  }
}

// The MANIFEST is looked for first, so a Unix-style RUNFILES_DIR fails there
// unless RUNFILES_MANIFEST_FILE already named one.
TEST_F(LauncherBaseTest, UnixStyleRunfilesDirectoryEndsTheLauncher) {
  SetEnvironmentValue(L"RUNFILES_DIR", L"/tmp/run");
  KILN_EXPECT_EXIT_BYTES(Make(), ExitedWithCode(1),
                         "LAUNCHER ERROR: Couldn't convert /tmp/run/MANIFEST "
                         "to absolute Windows path: Unix-style paths are "
                         "unsupported\r\n");
  // The relative name "m" is found through the test's current folder. This run gets past the
  // MANIFEST and fails at the runfiles directory, hence the two lines.
  WriteFile(dir_ / L"m", "ws/a b\n");
  SetEnvironmentValue(L"RUNFILES_MANIFEST_FILE", L"m");
  KILN_EXPECT_EXIT_BYTES(
      Make(), ExitedWithCode(1),
      "LAUNCHER ERROR: Failed to normalize /tmp/run: Unix-style "
      "paths are unsupported\r\n"
      "LAUNCHER ERROR: GetRunfilesDir Failed\r\n");
}

// With both keys gone only workspace_name is reported, so it is read first. An empty value counts
// as present, which is why the second run gets on to the other key.
TEST_F(LauncherBaseTest, RequiredKeysAreReadInOrder) {
  info_.clear();
  KILN_EXPECT_EXIT_BYTES(
      Make(), ExitedWithCode(1),
      "LAUNCHER ERROR: Cannot find key \"workspace_name\" from "
      "launch data.\r\n\r\n");
  info_ = {{"workspace_name", L""}};
  KILN_EXPECT_EXIT_BYTES(
      Make(), ExitedWithCode(1),
      "LAUNCHER ERROR: Cannot find key \"symlink_runfiles_enabled\" "
      "from launch data.\r\n\r\n");
}

// Only an absent key separates the two lookups: one ends the launcher, the other returns the same
// empty string as for an empty value. Keys match by exact letter case.
TEST_F(LauncherBaseTest, LaunchInfoLookups) {
  info_.emplace_back("empty", L"");
  info_.emplace_back("k", L"v");
  ProbeLauncher launcher = Make();
  EXPECT_EQ(launcher.RequireLaunchInfo("k"), L"v");
  EXPECT_EQ(launcher.RequireLaunchInfo("empty"), L"");
  EXPECT_EQ(launcher.OptionalLaunchInfo("empty"), L"");
  EXPECT_EQ(launcher.OptionalLaunchInfo("absent"), L"");
  EXPECT_EQ(launcher.OptionalLaunchInfo("K"), L"");
  KILN_EXPECT_EXIT_BYTES(
      launcher.RequireLaunchInfo("absent"), ExitedWithCode(1),
      "LAUNCHER ERROR: Cannot find key \"absent\" from launch "
      "data.\r\n\r\n");
}

// Arguments come back as given: no quoting for the space, and the empty one keeps its place. Make
// takes its list by value, so args is still whole for the comparison.
TEST_F(LauncherBaseTest, ArgumentsKeepTheInvocationName) {
  EXPECT_EQ(Make().ProgramArguments(), std::vector<std::wstring>{L"tool"});
  const std::vector<std::wstring> args = {L"run", L"a b", L"", L"\u00e9"};
  EXPECT_EQ(Make(args).ProgramArguments(), args);
}

// A missing .exe is added, so C:/Apps/TOOL gives C:\Apps\TOOL.exe.runfiles, while .EXE in capitals
// is recognised and not doubled. Unlike the directory behind Rlocation, the result keeps its
// letter case.
TEST_F(LauncherBaseTest, DefaultRunfilesDirectoryKeepsCaseAndIgnoresEnv) {
  SetEnvironmentValue(L"RUNFILES_DIR", L"C:\\elsewhere");
  own_path_ = L"C:/Apps/TOOL";
  EXPECT_EQ(Make().DefaultRunfilesDirectory(), L"C:\\Apps\\TOOL.exe.runfiles");
  own_path_ = L"C:\\Apps\\Tool.EXE";
  EXPECT_EQ(Make().DefaultRunfilesDirectory(), L"C:\\Apps\\Tool.EXE.runfiles");
}

TEST_F(LauncherBaseTest, RlocationInDirectoryMode) {
  const std::wstring root = LowerCwd() + L"\\tool.exe.runfiles/";
  ProbeLauncher launcher = Make();
  struct Case {
    std::wstring path;
    bool workspace_first;
    std::wstring expected;  // "@" stands for the runfiles directory and "/"
  };
  // A leading "../" leaves the workspace, so it is cut and no name is put in front, whatever the
  // flag. The match is exact: "..\other/x" and ".." count as ordinary paths and get "ws/". Drive
  // paths and those starting with a slash or backslash come back untouched. None of these files is
  // created, so the result cannot depend on them existing.
  const Case cases[] = {
      {L"pkg/f", false, L"@ws/pkg/f"},
      {L"ws/pkg/f", true, L"@ws/pkg/f"},
      {L"../other/x", false, L"@other/x"},
      {L"../other/x", true, L"@other/x"},
      {L"..\\other/x", false, L"@ws/..\\other/x"},
      {L"..", false, L"@ws/.."},
      {L"C:/x", false, L"C:/x"},
      {L"C:\\x", true, L"C:\\x"},
      {L"/x", false, L"/x"},
      {L"\\x", true, L"\\x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::wstring expected = c.expected;
    if (expected[0] == L'@') expected = root + expected.substr(1);
    EXPECT_EQ(launcher.Rlocation(c.path, c.workspace_first), expected);
  }
}

TEST_F(LauncherBaseTest, RlocationInManifestMode) {
  // A line splits at its first space, so the target "D:/o x" keeps its own.
  WriteFile(dir_ / L"Tool.exe.runfiles_manifest",
            "ws/pkg/f C:/real/f\nother/x D:/o x\nws/.. up\n");
  ProbeLauncher launcher = Make();
  EXPECT_EQ(launcher.Rlocation(L"pkg/f", false), L"C:/real/f");
  EXPECT_EQ(launcher.Rlocation(L"ws/pkg/f", true), L"C:/real/f");
  EXPECT_EQ(launcher.Rlocation(L"../other/x", true), L"D:/o x");
  // The workspace name goes in front before the lookup, so the key is "ws/.."; the target "up" is
  // returned as written, though it is relative.
  EXPECT_EQ(launcher.Rlocation(L"..", false), L"up");
  EXPECT_EQ(launcher.Rlocation(L"C:/not/listed", false), L"C:/not/listed");
  const std::u8string manifest_u8 =
      fs::path(own_path_ + L".runfiles_manifest").generic_u8string();
  const std::string manifest(manifest_u8.begin(), manifest_u8.end());
  // A differing letter case is another path.
  KILN_EXPECT_EXIT_BYTES(
      launcher.Rlocation(L"WS/pkg/f", true), ExitedWithCode(1),
      "LAUNCHER ERROR: Rlocation failed on WS/pkg/f, path doesn't "
      "exist in MANIFEST file " +
          manifest + "\r\n");
}

// Each path as Rlocation gives it, in order; the first path the MANIFEST
// lacks is the one the launcher names.
TEST_F(LauncherBaseTest, RlocationEachResolvesEveryPathInOrder) {
  // The repeated and the absolute path show that results stay one for one with the input.
  const std::vector<std::wstring> paths = {L"pkg/f", L"C:/not/listed",
                                           L"../other/x", L"pkg/f", L".."};
  EXPECT_EQ(Make().RlocationEach(paths, false),
            (std::vector<std::wstring>{
                LowerCwd() + L"\\tool.exe.runfiles/ws/pkg/f", L"C:/not/listed",
                LowerCwd() + L"\\tool.exe.runfiles/other/x",
                LowerCwd() + L"\\tool.exe.runfiles/ws/pkg/f",
                LowerCwd() + L"\\tool.exe.runfiles/ws/.."}));
  // The launcher above was made without a MANIFEST and so joined directories; only one made after
  // this write sees the file.
  WriteFile(dir_ / L"Tool.exe.runfiles_manifest",
            "ws/pkg/f C:/real/f\nother/x D:/o x\nws/.. up\n");
  ProbeLauncher launcher = Make();
  EXPECT_EQ(launcher.RlocationEach(paths, false),
            (std::vector<std::wstring>{L"C:/real/f", L"C:/not/listed",
                                       L"D:/o x", L"C:/real/f", L"up"}));
  EXPECT_EQ(launcher.RlocationEach({}, false), std::vector<std::wstring>());
  const std::u8string manifest_u8 =
      fs::path(own_path_ + L".runfiles_manifest").generic_u8string();
  const std::string manifest(manifest_u8.begin(), manifest_u8.end());
  // Two paths are missing; gone/a comes first in the list and is named in its looked-up form,
  // ws/gone/a.
  KILN_EXPECT_EXIT_BYTES(
      launcher.RlocationEach({L"pkg/f", L"gone/a", L"C:/x", L"gone/b"}, false),
      ExitedWithCode(1),
      "LAUNCHER ERROR: Rlocation failed on ws/gone/a, path doesn't exist in "
      "MANIFEST file " +
          manifest + "\r\n");
}

// A MANIFEST without entries counts as none, even though the file exists.
TEST_F(LauncherBaseTest, EmptyManifestLeavesDirectoryMode) {
  WriteFile(dir_ / L"Tool.exe.runfiles" / L"MANIFEST", "");
  EXPECT_EQ(Make().Rlocation(L"pkg/f", false),
            LowerCwd() + L"\\tool.exe.runfiles/ws/pkg/f");
}

// A program that cannot be started still gets the runfiles variables; they
// are written before the start is tried.
TEST_F(LauncherBaseTest, RunfilesVariablesByMode) {
  WriteFile(dir_ / L"Tool.exe.runfiles" / L"MANIFEST", "ws/a b\n");
  const std::wstring manifest =
      dir_.generic_wstring() + L"/Tool.exe.runfiles/MANIFEST";
  const std::wstring runfiles = LowerCwd() + L"\\tool.exe.runfiles";
  struct Case {
    std::wstring symlink;
    std::optional<std::wstring> dir, only, file;
  };
  // Only the exact value "1" hands over the runfiles directory; "1 " and "true" act like "0". In
  // the MANIFEST rows "inherited" shows that RUNFILES_DIR is left alone, and in the last row the
  // other two stay unset.
  const Case cases[] = {
      {L"0", L"inherited", L"1", manifest},
      {L"1 ", L"inherited", L"1", manifest},
      {L"true", L"inherited", L"1", manifest},
      {L"1", runfiles, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symlink);
    info_ = {{"workspace_name", L"ws"},
             {"symlink_runfiles_enabled", c.symlink}};
    // Cleared for the constructor, which would otherwise take the last round's value as the
    // runfiles directory. The marker set after Make can then be changed only by RunProcess.
    SetEnvironmentValue(L"RUNFILES_DIR", std::nullopt);
    ProbeLauncher launcher = Make();
    SetEnvironmentValue(L"RUNFILES_DIR", L"inherited");
    SetEnvironmentValue(L"RUNFILES_MANIFEST_ONLY", std::nullopt);
    SetEnvironmentValue(L"RUNFILES_MANIFEST_FILE", std::nullopt);
    testing::internal::CaptureStderr();
    launcher.RunProcess(L"Z:\\no\\such\\program.exe", {});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(EnvironmentValue(L"RUNFILES_DIR"), c.dir);
    EXPECT_EQ(EnvironmentValue(L"RUNFILES_MANIFEST_ONLY"), c.only);
    EXPECT_EQ(EnvironmentValue(L"RUNFILES_MANIFEST_FILE"), c.file);
  }
}

// The flag stands between other arguments and is itself printed. The program's path appears bare
// despite its space, while arguments are quoted: x"y becomes "x\"y".
TEST_F(LauncherBaseTest, PrintLauncherCommandPrintsInsteadOfStarting) {
  ProbeLauncher launcher = Make();
  testing::internal::CaptureStdout();
  const uint32_t code = launcher.RunProcess(
      L"C:/Program Files/py/python.exe",
      {L"main.py", L"a b", L"--print_launcher_command", L"x\"y"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "C:/Program Files/py/python.exe\nmain.py\n\"a b\"\n"
            "--print_launcher_command\n\"x\\\"y\"\n");
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(EnvironmentValue(L"RUNFILES_DIR"),
            std::nullopt);  // nothing written
}

// The launcher's exit code is the Windows error of the failed start, here 2. The system's own text
// for it depends on the language, so only the beginning and the final line feed are compared.
TEST_F(LauncherBaseTest, MissingProgramReportsTwoLinesAndTheSystemCode) {
  ProbeLauncher launcher = Make();
  const std::wstring missing = (dir_ / L"missing.exe").wstring();
  testing::internal::CaptureStderr();
  const uint32_t code = launcher.RunProcess(missing, {L"a b"});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_THAT(err, testing::StartsWith("LAUNCHER ERROR: Cannot launch process: "
                                       "\"" +
                                       test::ToUtf8(missing) +
                                       "\" \"a b\"\nReason: (error: 2): "));
  EXPECT_THAT(err, testing::EndsWith("\n"));
}

// A bare name is not looked for in the current folder, nor through PATH's
// relative entries; when no folder of PATH holds it, the same failure names
// the folders searched on a line between the two.
TEST_F(LauncherBaseTest, BareNameNotOnPathNamesTheFoldersSearched) {
  ProbeLauncher launcher = Make();
  // Two decoys, one in the current folder and one behind a relative PATH entry: a search that took
  // either would find a file instead of failing with error 2. Only the empty absolute folder is
  // left for the message to name.
  WriteFile(dir_ / L"missing.exe", "MZ");
  WriteFile(dir_ / L"sub" / L"missing.exe", "MZ");
  const std::wstring empty = (dir_ / L"empty").wstring();
  fs::create_directories(empty);
  const test::ScopedEnvironmentVariable path(L"PATH", L".;sub;" + empty);
  testing::internal::CaptureStderr();
  const uint32_t code = launcher.RunProcess(L"missing", {L"a b"});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_THAT(err, testing::StartsWith(
                       "LAUNCHER ERROR: Cannot launch process: \"missing\" "
                       "\"a b\"\nSearched for missing.exe in the folders of "
                       "PATH only: " +
                       test::ToUtf8(empty) + "\nReason: (error: 2): "));
}

// A mapped file cannot be replaced: a program that rewrites its own MANIFEST
// must not find it held by the launcher waiting for it.
TEST_F(LauncherBaseTest, TheChildCanReplaceTheManifest) {
  WriteFile(dir_ / L"Tool.exe.runfiles" / L"MANIFEST", "ws/a C:/a\n");
  WriteFile(dir_ / L"next", "ws/b C:/b\n");
  ProbeLauncher launcher = Make();
  // Shows that the MANIFEST is in use before the start; otherwise the copy would prove nothing
  // about its release.
  ASSERT_EQ(launcher.Rlocation(L"a", false), L"C:/a");
  // The child inherits the current folder, so the relative names reach the files written above; /y
  // lets copy overwrite without asking.
  EXPECT_EQ(launcher.RunProcess(L"cmd.exe", {L"/c", L"copy", L"/y", L"next",
                                             L"Tool.exe.runfiles\\MANIFEST"}),
            0u);
  std::ifstream manifest(dir_ / L"Tool.exe.runfiles" / L"MANIFEST");
  std::string line;
  std::getline(manifest, line);
  EXPECT_EQ(line, "ws/b C:/b");
}

// Leaves the output value unwritten, so a caller that ignored the FALSE would go on with whatever
// it had put there.
BOOL WINAPI FailingGetExitCodeProcess(HANDLE, LPDWORD) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

// A child's exit code that cannot be read must not pass for its success, even
// when the child did succeed.
TEST_F(LauncherBaseTest, UnreadableExitCodeOfTheChildIsAFailure) {
  ProbeLauncher launcher = Make();
  // An unpatched run comes first: 7 passes through, so the different result below is due to the
  // patch.
  EXPECT_EQ(launcher.RunProcess(L"cmd.exe", {L"/c", L"exit 7"}), 7u);
  test::ScopedIatPatch patch("kernel32.dll", "GetExitCodeProcess",
                             &FailingGetExitCodeProcess);
  EXPECT_EQ(launcher.RunProcess(L"cmd.exe", {L"/c", L"exit 0"}), 0xFFFFFFFFu);
}

// Wine 8 delivers no console control event to a test program (see
// util/child_process_test.cc), so the event comes as the system would send
// it: to the routine that the launcher registers, here at the moment the
// launcher registers it, just before its child starts.
BOOL g_ctrl_c_answer = FALSE;

BOOL WINAPI CtrlCOnRegistration(PHANDLER_ROUTINE routine, BOOL add) {
  if (add) g_ctrl_c_answer = routine(CTRL_C_EVENT);
  return TRUE;
}

TEST_F(LauncherBaseTest, CtrlCLeavesTheLauncherWaitingForItsChildsExitCode) {
  ProbeLauncher launcher = Make();
  EXPECT_EXIT(
      {
        test::ScopedIatPatch patch("kernel32.dll", "SetConsoleCtrlHandler",
                                   &CtrlCOnRegistration);
        const uint32_t code =
            launcher.RunProcess(L"cmd.exe", {L"/c", L"exit 7"});
        std::exit(g_ctrl_c_answer ? static_cast<int>(code) : 99);
      },
      ExitedWithCode(7), "");
}

}  // namespace
}  // namespace kiln::launcher
