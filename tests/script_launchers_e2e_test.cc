// Bash and Python programs launched end to end: a launcher copy with their
// launch data, the recorder standing in for bash.exe and python.exe, and
// what reached it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/launcher_copy.h"
#include "tests/support/path_text.h"
#include "tests/support/process_runner.h"
#include "tests/support/record.h"
#include "tests/support/recorded_launch.h"
#include "tests/support/test_files.h"
#include "tests/support/utf8.h"
#include "util/win32.h"

namespace kiln::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr wchar_t kRunScript[] = L"\"$0\" \"$@\"";

// Launch data: key and value, or the key to leave out (nothing).
using Entries = std::map<std::string, std::optional<std::wstring>>;

LaunchEntries Block(const Entries& base, const Entries& changes) {
  Entries entries = base;
  for (const auto& [key, value] : changes) entries[key] = value;
  LaunchEntries block;
  for (const auto& [key, value] : entries) {
    if (value) block.emplace_back(key, ToUtf8(*value));
  }
  return block;
}

// `program` as bash.exe and python.exe in `folder`, which is made if needed.
void PlaceStandIns(const std::wstring& folder, const std::wstring& program) {
  std::filesystem::create_directories(folder);
  for (const wchar_t* name : {L"bash.exe", L"python.exe"}) {
    ASSERT_TRUE(
        CopyFileW(program.c_str(), (folder + L"\\" + name).c_str(), FALSE))
        << "error " << GetLastError();
  }
}

// How the runfiles reach the program.
enum class Runfiles { kDirectory, kManifest, kManifestWithSymlinks };

// A launcher copy in a folder of its own, run with a clean environment from
// the test's folder.
class ScriptLaunchTest : public RecordedLaunchTest {
 protected:
  ScriptLaunchTest() {
    options_.environment[L"PATH"] = L"C:\\windows\\system32;C:\\windows";
    options_.current_directory = dir_.path();
  }

  std::wstring Copy(const LaunchEntries& block,
                    std::wstring_view file_name = L"prog.exe") {
    const std::wstring folder = dir_.Join(std::to_wstring(copies_++));
    std::filesystem::create_directories(folder);
    return CopyLauncher(
        dir_, ParentlessName(folder) + L"\\" + std::wstring(file_name),
        LaunchDataBlock(block));
  }

  // `path` relative to the test's folder.
  std::wstring ParentlessName(const std::wstring& path) const {
    return path.substr(dir_.path().native().size() + 1);
  }

  // Places `program` (default: the recorder) at a runfiles path of `copy`,
  // in the runfiles directory or through a MANIFEST line; returns the real
  // file's path.
  std::wstring PlaceRunfile(const std::wstring& copy, Runfiles mode,
                            const std::wstring& runfiles_path,
                            const std::wstring& program) {
    if (mode == Runfiles::kDirectory) {
      std::wstring file = copy + L".runfiles\\" + runfiles_path;
      for (wchar_t& c : file) {
        if (c == L'/') c = L'\\';
      }
      std::filesystem::create_directories(ParentOf(file));
      CopyFileW(program.c_str(), file.c_str(), FALSE);
      return file;
    }
    manifest_ += ToUtf8(runfiles_path) + " " + ToUtf8(program) + "\n";
    WriteFileBytes(copy + L".runfiles_manifest", manifest_);
    return program;
  }

  // `program` as bash.exe and python.exe in a folder put in front of PATH;
  // returns PATH's new value.
  std::wstring StandInsOnPath(const std::wstring& program) {
    const std::wstring folder = dir_.Join(L"on path");
    PlaceStandIns(folder, program);
    std::wstring& path = *options_.environment[L"PATH"];
    path = folder + L";" + path;
    return path;
  }

  std::string manifest_;
  int copies_ = 0;
};

const Entries kBash = {{"binary_type", L"Bash"},
                       {"workspace_name", L"ws"},
                       {"symlink_runfiles_enabled", L"0"},
                       {"bash_bin_path", L"bash"},
                       {"bash_file_rlocationpath", L"ws/pkg/run.sh"}};

const Entries kPython = {{"binary_type", L"Python"},
                         {"workspace_name", L"ws"},
                         {"symlink_runfiles_enabled", L"0"},
                         {"python_bin_path", L"python"},
                         {"python_file_short_path", L"pkg/main.py"}};

class ScriptRunfilesTest : public ScriptLaunchTest,
                           public testing::WithParamInterface<Runfiles> {
 protected:
  std::wstring Symlinks() const {
    return GetParam() == Runfiles::kManifestWithSymlinks ? L"1" : L"0";
  }

  // What the child must see of the runfiles, and the real path of a
  // runfiles path that is not a program.
  void ExpectRunfilesEnvironment(const Record& record,
                                 const std::wstring& copy) const {
    const std::wstring runfiles = AsciiLower(copy) + L".runfiles";
    if (GetParam() == Runfiles::kManifest) {
      EXPECT_EQ(record.env.at(L"RUNFILES_MANIFEST_ONLY"), L"1");
      EXPECT_EQ(record.env.at(L"RUNFILES_MANIFEST_FILE"),
                Slashes(copy) + L".runfiles_manifest");
      EXPECT_EQ(record.env.at(L"RUNFILES_DIR"), std::nullopt);
    } else {
      EXPECT_EQ(record.env.at(L"RUNFILES_DIR"), runfiles);
      EXPECT_EQ(record.env.at(L"RUNFILES_MANIFEST_ONLY"), std::nullopt);
    }
  }

  std::wstring Resolved(const std::wstring& copy, const std::wstring& path,
                        const std::wstring& manifest_target) {
    if (GetParam() == Runfiles::kDirectory) {
      return AsciiLower(copy) + L".runfiles/" + path;
    }
    manifest_ += ToUtf8(path) + " " + ToUtf8(manifest_target) + "\n";
    WriteFileBytes(copy + L".runfiles_manifest", manifest_);
    return manifest_target;
  }
};

// The interpreter at a runfiles path; the script a runfile; the arguments
// run, a and "x y".
TEST_P(ScriptRunfilesTest, BashRunsTheScriptWithItsInterpreterOnPath) {
  const std::wstring copy =
      Copy(Block(kBash, {{"bash_bin_path", L"ws/tools/bin/bash.exe"},
                         {"symlink_runfiles_enabled", Symlinks()}}));
  const std::wstring script = Resolved(copy, L"ws/pkg/run.sh", L"C:/r/run.sh");
  const std::wstring bash =
      PlaceRunfile(copy, GetParam(), L"ws/tools/bin/bash.exe", RecorderExe());
  const Record record = Launched(Run(copy, {L"a", L"x y"}));
  const std::wstring interpreter =
      GetParam() == Runfiles::kDirectory
          ? AsciiLower(copy) + L".runfiles/ws/tools/bin/bash.exe"
          : bash;
  EXPECT_EQ(record.crt_argv[0], interpreter);
  EXPECT_THAT(Arguments(record),
              ElementsAre(L"-c", kRunScript, script, L"a", L"x y"));
  EXPECT_EQ(record.env.at(L"PATH"),
            interpreter.substr(0, interpreter.find_last_of(L"\\/")) +
                L";C:\\windows\\system32;C:\\windows");
  ExpectRunfilesEnvironment(record, copy);
}

TEST_P(ScriptRunfilesTest, PythonRunsTheMainFileWithResolvedInterpreter) {
  const std::wstring copy =
      Copy(Block(kPython, {{"python_bin_path", L"ws/py/python.exe"},
                           {"symlink_runfiles_enabled", Symlinks()}}));
  const std::wstring main = Resolved(copy, L"ws/pkg/main.py", L"C:/r/m.py");
  const std::wstring python =
      PlaceRunfile(copy, GetParam(), L"ws/py/python.exe", RecorderExe());
  const Record record = Launched(Run(copy, {L"a", L"x y"}));
  EXPECT_EQ(record.crt_argv[0],
            GetParam() == Runfiles::kDirectory
                ? AsciiLower(copy) + L".runfiles/ws/py/python.exe"
                : python);
  EXPECT_THAT(Arguments(record), ElementsAre(main, L"a", L"x y"));
  EXPECT_EQ(record.env.at(L"PATH"), L"C:\\windows\\system32;C:\\windows");
  ExpectRunfilesEnvironment(record, copy);
}

INSTANTIATE_TEST_SUITE_P(Modes, ScriptRunfilesTest,
                         testing::Values(Runfiles::kDirectory,
                                         Runfiles::kManifest,
                                         Runfiles::kManifestWithSymlinks),
                         [](const auto& info) {
                           switch (info.param) {
                             case Runfiles::kDirectory:
                               return "directory";
                             case Runfiles::kManifest:
                               return "manifest";
                             default:
                               return "manifest_with_symlinks";
                           }
                         });

// cmd.exe runs a batch file, and reads its arguments as commands: a copy
// whose interpreter is one starts nothing, whichever way it was named.
TEST_F(ScriptLaunchTest, ABatchFileAsTheInterpreterIsRefused) {
  const std::wstring shims = dir_.Join(L"shims");
  std::filesystem::create_directories(shims);
  for (const wchar_t* name : {L"python.cmd", L"PYTHON.BAT", L"bash.cmd"}) {
    WriteFileBytes(shims + L"\\" + name, "@echo %*\r\n");
  }
  const struct {
    const char* name;
    Entries base;
    std::wstring interpreter;  // the key's value
    std::wstring listed;       // its MANIFEST line's file, if any
    std::wstring file;         // as the message names it
  } kCases[] = {
      {"a .cmd path", kPython, shims + L"\\python.cmd", L"",
       shims + L"\\python.cmd"},
      {"upper case", kPython, shims + L"\\PYTHON.BAT", L"",
       shims + L"\\PYTHON.BAT"},
      {"a MANIFEST line", kPython, L"ws/py/python.exe", shims + L"/python.cmd",
       shims + L"/python.cmd"},
      {"Bash", kBash, shims + L"\\bash.cmd", L"", shims + L"\\bash.cmd"},
  };
  // The argument's quote ends the quoting that cmd.exe reads (it knows no
  // backslash escape), so the rest would run, in the copy's current folder.
  const std::wstring marker = dir_.Join(L"injected.txt");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string key =
        c.base.contains("bash_bin_path") ? "bash_bin_path" : "python_bin_path";
    const std::wstring copy = Copy(Block(c.base, {{key, c.interpreter}}));
    if (!c.listed.empty()) {
      WriteFileBytes(copy + L".runfiles_manifest",
                     "ws/py/python.exe " + ToUtf8(c.listed) +
                         "\nws/pkg/main.py C:/r/m.py\n");
    }
    const ProcessResult result =
        Run(copy, {L"a\"&echo INJECTED>injected.txt&rem \"", L"%PATH%"});
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_EQ(result.err,
              "LAUNCHER ERROR: Cannot launch process: " + ToUtf8(c.file) +
                  " is a batch file, and cmd.exe would read the program's "
                  "arguments as commands\r\nPoint the interpreter at the "
                  "real one (python.exe, bash.exe, java.exe), not at a script "
                  "that starts it\r\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
  }
}

TEST_F(ScriptLaunchTest, ExitCodesPassThroughInAll32Bits) {
  const std::wstring copy =
      Copy(Block(kPython, {{"python_bin_path", RecorderExe()}}));
  for (const wchar_t* code :
       {L"0", L"3", L"255", L"256", L"0xC0000005", L"0xFFFFFFFF"}) {
    SCOPED_TRACE(code);
    options_.environment[kRecordExitCodeVariable] = code;
    const ProcessResult result = Run(copy, {});
    EXPECT_EQ(result.exit_code, std::stoul(code, nullptr, 0));
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(ScriptLaunchTest, ArgumentsArriveUnchanged) {
  const std::vector<std::wstring> arguments = {L"",
                                               L"a b",
                                               L"\"",
                                               L"\\",
                                               L"a\\\\b c\\",
                                               L"x\"y\\\"z",
                                               L"\t",
                                               L"line\nfeed",
                                               L"\u00e9\u4e2d\u041f",
                                               L"\U0001F600 x",
                                               L"--print"};
  const std::wstring python =
      Copy(Block(kPython, {{"python_bin_path", RecorderExe()}}));
  Record record = Launched(Run(python, arguments));
  EXPECT_THAT(Arguments(record).size(), arguments.size() + 1);
  EXPECT_THAT(std::vector(record.crt_argv.begin() + 2, record.crt_argv.end()),
              ElementsAreArray(arguments));

  const std::wstring bash =
      Copy(Block(kBash, {{"bash_bin_path", RecorderExe()}}));
  record = Launched(Run(bash, arguments));
  EXPECT_THAT(std::vector(record.crt_argv.begin() + 4, record.crt_argv.end()),
              ElementsAreArray(arguments));
}

TEST_F(ScriptLaunchTest, PrintLauncherCommandPrintsInsteadOfStarting) {
  const std::wstring copy = Copy(Block(kPython, {}));
  const ProcessResult result =
      Run(copy, {L"a b", L"--print_launcher_command", L"q\""});
  // The main file's path has blanks, so it prints as a quoted token; the
  // output is UTF-8 like the launcher's error lines.
  EXPECT_EQ(result.out, "python.exe\r\n\"" + ToUtf8(AsciiLower(copy)) +
                            ".runfiles/ws/pkg/main.py\"\r\n\"a b\"\r\n"
                            "--print_launcher_command\r\n\"q\\\"\"\r\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, 0u);
  EXPECT_FALSE(ReadFileBytes(record_path_).has_value());
}

// The bare names are looked up on PATH: a recorder copy in a folder in front
// of it stands in for them.
TEST_F(ScriptLaunchTest, BashInterpreterChoice) {
  struct Case {
    const char* name;
    std::wstring bash_bin_path;
    bool file_in_current_directory;  // a file of that name in the cwd
    bool interpreter_is_bare;        // else the recorder at its own path
    std::wstring path_front;         // put in front of PATH, or nothing
  };
  const std::wstring recorder = RecorderExe();
  const Case cases[] = {
      {"bare_name", L"bash", false, true, L""},
      {"bare_name_with_suffix", L"bash.EXE", false, true, L""},
      {"bare_name_in_current_directory", L"bash.exe", true, true, L"bash.exe;"},
      {"other_case_goes_to_runfiles", L"Bash.exe", false, true, L""},
      {"directory", L"C:\\windows", false, true, L""},
      {"missing_file", L"C:\\no\\bash.exe", false, true, L""},
      {"existing_file", recorder, false, false, ParentOf(recorder) + L";"},
  };
  const std::wstring inherited_path = StandInsOnPath(recorder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring copy =
        Copy(Block(kBash, {{"bash_bin_path", c.bash_bin_path}}));
    const std::wstring cwd = ParentOf(copy) + L"\\cwd";
    std::filesystem::create_directories(cwd);
    if (c.file_in_current_directory) {
      WriteFileBytes(cwd + L"\\" + c.bash_bin_path, "");
    }
    options_.current_directory = cwd;
    const Record record = Launched(Run(copy, {}));
    EXPECT_EQ(record.command_line.substr(0, record.command_line.find(L' ')),
              L"\"" + (c.interpreter_is_bare ? L"bash.exe" : recorder) + L"\"");
    EXPECT_EQ(record.env.at(L"PATH"), c.path_front + inherited_path);
    EXPECT_EQ(Arguments(record).size(), 3u);  // no arguments of its own
  }
}

// A relative interpreter (a MANIFEST line's) names the file of the current
// folder, which the launcher checks; the system's own search would look
// beside the copy first. The command line keeps the path as given, and a
// Bash program finds the interpreter's folder, made absolute, on PATH.
TEST_F(ScriptLaunchTest, ARelativeInterpreterIsTheCurrentFoldersFile) {
  for (const bool bash : {false, true}) {
    SCOPED_TRACE(bash ? "bash" : "python");
    const std::wstring copy =
        Copy(bash ? Block(kBash, {{"bash_bin_path", L"ws/tools/bash.exe"}})
                  : Block(kPython, {{"python_bin_path", L"ws/py/python.exe"}}));
    WriteFileBytes(copy + L".runfiles_manifest",
                   bash ? "ws/tools/bash.exe sub/interpreter.exe\n"
                          "ws/pkg/run.sh C:/r/run.sh\n"
                        : "ws/py/python.exe sub/interpreter.exe\n"
                          "ws/pkg/main.py C:/r/m.py\n");
    for (const std::wstring& folder : {dir_.path().wstring(), ParentOf(copy)}) {
      std::filesystem::create_directories(folder + L"\\sub");
    }
    ASSERT_TRUE(CopyFileW(RecorderExe().c_str(),
                          dir_.Join(L"sub\\interpreter.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(NoopExe().c_str(),
                          (ParentOf(copy) + L"\\sub\\interpreter.exe").c_str(),
                          FALSE));
    DeleteFileW(record_path_.c_str());
    const Record record = Launched(Run(copy, {}));
    EXPECT_EQ(record.crt_argv[0], L"sub/interpreter.exe");
    if (bash) {
      EXPECT_EQ(record.env.at(L"PATH"), AsciiLower(dir_.path().wstring()) +
                                            L"\\sub;" +
                                            *options_.environment[L"PATH"]);
    }
  }
}

TEST_F(ScriptLaunchTest, BashWithPathUnset) {
  options_.environment[L"PATH"] = std::nullopt;
  const std::wstring copy =
      Copy(Block(kBash, {{"bash_bin_path", RecorderExe()}}));
  const Record record = Launched(Run(copy, {}));
  EXPECT_EQ(record.env.at(L"PATH"), ParentOf(RecorderExe()) + L";");
}

TEST_F(ScriptLaunchTest, PythonInterpreterAndMainFile) {
  struct Case {
    const char* name;
    Entries changes;
    std::wstring copy_name;
    bool interpreter_is_bare;
    // "@" stands for the copy's path without ".exe"; "runfiles" for its
    // runfiles path, in the MANIFEST when the copy has one.
    std::wstring main;
    Runfiles runfiles = Runfiles::kDirectory;
  };
  const std::wstring recorder = RecorderExe();
  const Case cases[] = {
      {"bare_name",
       {{"python_bin_path", L"python"}},
       L"p.exe",
       true,
       L"runfiles"},
      {"bare_name_with_suffix",
       {{"python_bin_path", L"python.EXE"}},
       L"p.exe",
       true,
       L"runfiles"},
      {"other_case_goes_to_runfiles",
       {{"python_bin_path", L"Python.exe"}},
       L"p.exe",
       true,
       L"runfiles"},
      // A bare name is never looked up in the MANIFEST, with or without
      // its suffix.
      {"bare_name_with_manifest",
       {{"python_bin_path", L"python"}},
       L"p.exe",
       true,
       L"runfiles",
       Runfiles::kManifest},
      {"bare_name_with_suffix_with_manifest",
       {{"python_bin_path", L"python.exe"}},
       L"p.exe",
       true,
       L"runfiles",
       Runfiles::kManifest},
      {"bare_name_with_upper_case_suffix_with_manifest",
       {{"python_bin_path", L"python.EXE"}},
       L"p.exe",
       true,
       L"runfiles",
       Runfiles::kManifest},
      {"directory",
       {{"python_bin_path", L"C:\\windows"}},
       L"p.exe",
       true,
       L"runfiles"},
      {"zip_beside_launcher",
       {{"python_bin_path", recorder},
        {"python_file_short_path", std::nullopt},
        {"use_zip_file", L"1"}},
       L"p.exe",
       false,
       L"@.zip"},
      {"empty_short_path_means_absent",
       {{"python_bin_path", recorder},
        {"python_file_short_path", L""},
        {"use_zip_file", L"1"}},
       L"P.EXE",
       false,
       L"@.zip"},
      {"companion_file",
       {{"python_bin_path", recorder},
        {"python_file_short_path", std::nullopt},
        {"use_zip_file", L"true"}},
       L"p.exe",
       false,
       L"@"},
      {"companion_file_for_empty_zip_flag",
       {{"python_bin_path", recorder},
        {"python_file_short_path", std::nullopt},
        {"use_zip_file", L""}},
       L"p.exe",
       false,
       L"@"},
  };
  StandInsOnPath(recorder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring copy = Copy(Block(kPython, c.changes), c.copy_name);
    const std::wstring manifest_main = L"C:/r/main.py";
    if (c.runfiles == Runfiles::kManifest) {
      WriteFileBytes(copy + L".runfiles_manifest",
                     "ws/pkg/main.py " + ToUtf8(manifest_main) + "\n");
    }
    const Record record = Launched(Run(copy, {}));
    EXPECT_EQ(
        record.command_line.substr(0, record.command_line.find(L' ')),
        L"\"" + (c.interpreter_is_bare ? L"python.exe" : recorder) + L"\"");
    const std::wstring main =
        c.main != L"runfiles"
            ? copy.substr(0, copy.size() - 4) + c.main.substr(1)
        : c.runfiles == Runfiles::kManifest
            ? manifest_main
            : AsciiLower(copy) + L".runfiles/ws/pkg/main.py";
    EXPECT_THAT(Arguments(record), ElementsAre(main));
  }
}

// Stand-ins in the system folder of the test's Wine prefix, where WSL puts
// its bash.exe on Windows; removed when the object goes. ctest runs no other
// test of this prefix that starts a bare name meanwhile (a resource lock).
class SystemFolderStandIns {
 public:
  explicit SystemFolderStandIns(const std::wstring& program) {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    folder_.assign(folder, length);
    for (const wchar_t* name : {L"bash.exe", L"python.exe"}) {
      const std::wstring file = folder_ + L"\\" + name;
      // Never one of the system's own (WSL's bash.exe on Windows).
      if (CopyFileW(program.c_str(), file.c_str(), /*bFailIfExists=*/TRUE)) {
        placed_.push_back(file);
      }
    }
  }
  SystemFolderStandIns(const SystemFolderStandIns&) = delete;
  SystemFolderStandIns& operator=(const SystemFolderStandIns&) = delete;
  ~SystemFolderStandIns() {
    for (const std::wstring& file : placed_) DeleteFileW(file.c_str());
  }

  bool complete() const { return placed_.size() == 2; }
  const std::wstring& folder() const { return folder_; }

 private:
  std::wstring folder_;
  std::vector<std::wstring> placed_;
};

// A bare interpreter name is looked up in the folders of PATH and nowhere
// else. The no-op program, which writes no record, stands in wherever the
// system's own search would look first: the current folder, the launcher's
// folder and the system folder; and in the current folder's "rel", for the
// relative entries of PATH, which are searches of the current folder too.
TEST_F(ScriptLaunchTest, BareInterpreterIsTakenFromTheFoldersOfPathOnly) {
  const std::wstring cwd = dir_.Join(L"cwd");
  PlaceStandIns(cwd, NoopExe());
  PlaceStandIns(cwd + L"\\rel", NoopExe());
  options_.current_directory = cwd;
  const SystemFolderStandIns system(NoopExe());
  ASSERT_TRUE(system.complete()) << "cannot write into " << system.folder();
  const std::wstring on_path = dir_.Join(L"on path");
  PlaceStandIns(on_path, RecorderExe());
  const std::wstring with_semicolon = dir_.Join(L"on;path");
  PlaceStandIns(with_semicolon, RecorderExe());
  const std::wstring empty = dir_.Join(L"empty");
  std::filesystem::create_directories(empty);

  enum class Started { kRecorder, kNoop, kNothing };
  struct Case {
    const char* name;
    std::optional<std::wstring> path;
    Started started;
    std::wstring searched;  // named when nothing started
  };
  const Case cases[] = {
      {"listed_folder", on_path, Started::kRecorder, L""},
      {"empty_entries", L";;" + on_path + L";", Started::kRecorder, L""},
      {"quoted_entry", L"\"" + on_path + L"\"", Started::kRecorder, L""},
      {"semicolon_in_quotes", L"\"" + with_semicolon + L"\";" + empty,
       Started::kRecorder, L""},
      {"relative_entries_skipped", L".;rel;.\\rel;" + on_path,
       Started::kRecorder, L""},
      {"order_of_path", on_path + L";" + system.folder(), Started::kRecorder,
       L""},
      {"listed_system_folder", system.folder() + L";" + on_path, Started::kNoop,
       L""},
      {"unset", std::nullopt, Started::kNothing, L"(none)"},
      {"relative_entries_only", L".;rel;\"\";;", Started::kNothing, L"(none)"},
      {"no_listed_folder_holds_it", L"rel;" + empty + L";\"" + empty + L"\\\"",
       Started::kNothing, empty + L";" + empty + L"\\"},
  };
  for (const Case& c : cases) {
    for (const bool bash : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << c.name << (bash ? " bash" : " python"));
      const std::wstring copy =
          Copy(bash ? Block(kBash, {}) : Block(kPython, {}));
      PlaceStandIns(ParentOf(copy), NoopExe());
      options_.environment[L"PATH"] = c.path;
      DeleteFileW(record_path_.c_str());
      const ProcessResult result = Run(copy, {});
      if (c.started == Started::kRecorder) {
        const Record record = Launched(result);
        EXPECT_EQ(record.crt_argv[0], bash ? L"bash.exe" : L"python.exe");
        continue;
      }
      EXPECT_FALSE(ReadFileBytes(record_path_).has_value());
      if (c.started == Started::kNoop) {
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.exit_code, 0u);
        continue;
      }
      const std::wstring runfiles = AsciiLower(copy) + L".runfiles/ws/pkg/";
      const std::wstring command_line =
          bash ? CommandLineFor(L"bash.exe",
                                {L"-c", kRunScript, runfiles + L"run.sh"})
               : CommandLineFor(L"python.exe", {runfiles + L"main.py"});
      EXPECT_EQ(
          result.err,
          "LAUNCHER ERROR: Cannot launch process: " + ToUtf8(command_line) +
              "\r\nSearched for " + (bash ? "bash.exe" : "python.exe") +
              " in the folders of PATH only: " + ToUtf8(c.searched) +
              "\r\nReason: (error: 2): File not found.\r\r\n\r\n");
      EXPECT_EQ(result.exit_code, 2u);
    }
  }
}

// A configured interpreter that is no file gives way to the bare name; when
// that is not found either, the message names both.
TEST_F(ScriptLaunchTest, AMissingConfiguredInterpreterIsNamed) {
  const std::wstring configured = dir_.Join(L"no python\\python.exe");
  const std::wstring copy =
      Copy(Block(kPython, {{"python_bin_path", configured}}));
  const std::wstring empty = dir_.Join(L"empty");
  std::filesystem::create_directories(empty);
  options_.environment[L"PATH"] = empty;
  const ProcessResult result = Run(copy, {});
  const std::wstring command_line = CommandLineFor(
      L"python.exe", {AsciiLower(copy) + L".runfiles/ws/pkg/main.py"});
  EXPECT_EQ(result.err,
            "LAUNCHER ERROR: Cannot launch process: " + ToUtf8(command_line) +
                "\r\nThe interpreter configured, " + ToUtf8(configured) +
                ", is no file\r\nSearched for python.exe in the folders of "
                "PATH only: " +
                ToUtf8(empty) +
                "\r\nReason: (error: 2): File not found.\r\r\n\r\n");
  EXPECT_EQ(result.exit_code, 2u);
}

TEST_F(ScriptLaunchTest, MissingKeysEndTheLauncher) {
  struct Case {
    Entries base;
    Entries changes;
    std::string message;
  };
  const Case cases[] = {
      {kBash,
       {{"bash_bin_path", std::nullopt}},
       "Cannot find key \"bash_bin_path\" from launch data.\r\n\r\n"},
      {kBash,
       {{"bash_file_rlocationpath", std::nullopt}},
       "Cannot find key \"bash_file_rlocationpath\" from launch data.\r\n\r\n"},
      {kPython,
       {{"python_bin_path", std::nullopt}},
       "Cannot find key \"python_bin_path\" from launch data.\r\n\r\n"},
      {kPython,
       {{"python_file_short_path", std::nullopt}},
       "Cannot find key \"use_zip_file\" from launch data.\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ProcessResult result = Run(Copy(Block(c.base, c.changes)), {});
    EXPECT_EQ(result.err, "LAUNCHER ERROR: " + c.message);
    EXPECT_EQ(result.exit_code, 1u);
  }
}

TEST_F(ScriptLaunchTest, RunfileMissingFromManifestEndsTheLauncher) {
  const std::wstring copy = Copy(Block(kPython, {}));
  WriteFileBytes(copy + L".runfiles_manifest", "ws/other C:/x\n");
  const ProcessResult result = Run(copy, {});
  EXPECT_EQ(result.err,
            "LAUNCHER ERROR: Rlocation failed on ws/pkg/main.py, path "
            "doesn't exist in MANIFEST file " +
                ToUtf8(Slashes(copy)) + ".runfiles_manifest\r\n");
  EXPECT_EQ(result.exit_code, 1u);
}

// A program that cannot be started: two lines and the system's code.
TEST_F(ScriptLaunchTest, MissingInterpreterReportsTheSystemCode) {
  const std::wstring copy = Copy(Block(kBash, {}));
  const ProcessResult result = Run(copy, {L"a"});
  EXPECT_THAT(result.err,
              testing::StartsWith(
                  "LAUNCHER ERROR: Cannot launch process: \"bash.exe\" -c "));
  EXPECT_THAT(result.err, testing::HasSubstr("\r\nReason: (error: 2): "));
  EXPECT_EQ(result.exit_code, 2u);
}

// Messages reach standard error as UTF-8 whatever the system language: the
// system's own text, which comes in the ANSI code page, and a MANIFEST line,
// which is UTF-8. Wine takes a process's code page from the LC_ALL it starts
// with, which a Windows parent cannot change for its child, so ctest runs
// these tests once more under a Russian (1251) and a Japanese (932) locale,
// naming the code page that the run must have.
class SystemLanguageTest : public ScriptLaunchTest {
 protected:
  void SetUp() override {
    wchar_t expected[16] = {};
    if (GetEnvironmentVariableW(L"KILN_EXPECTED_ANSI_CODE_PAGE", expected,
                                16) != 0) {
      ASSERT_EQ(std::to_wstring(GetACP()), expected)
          << "Wine did not take the code page from LC_ALL";
    }
  }

  // The system's text for error 2 in the language of the code page, UTF-8.
  static std::string FileNotFound() {
    switch (GetACP()) {
      case 1251:
        return "\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB \xD0\xBD\xD0\xB5 "
               "\xD0\xBD\xD0\xB0\xD0\xB9\xD0\xB4\xD0\xB5\xD0\xBD.";
      case 932:
        return "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB"
               "\xE3\x81\x8C\xE8\xA6\x8B\xE3\x81\xA4\xE3\x81\x8B"
               "\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93"
               "\xE3\x80\x82";
      default:
        return "File not found.";
    }
  }
};

TEST_F(SystemLanguageTest, SystemTextOfAFailedStartArrivesAsUtf8) {
  const std::wstring copy = Copy(Block(kBash, {}));
  const ProcessResult result = Run(copy, {});
  EXPECT_THAT(result.err,
              testing::StartsWith(
                  "LAUNCHER ERROR: Cannot launch process: \"bash.exe\" -c "));
  EXPECT_THAT(result.err, testing::EndsWith("\r\nReason: (error: 2): " +
                                            FileNotFound() + "\r\r\n\r\n"));
  EXPECT_EQ(result.exit_code, 2u);
}

TEST_F(SystemLanguageTest, BadManifestLineArrivesAsUtf8) {
  const std::wstring copy = Copy(Block(kPython, {}));
  WriteFileBytes(copy + L".runfiles_manifest",
                 "ws/pkg/main.py C:/x\nws/caf\xC3\xA9\n");
  const ProcessResult result = Run(copy, {});
  EXPECT_EQ(
      result.err,
      "LAUNCHER ERROR: Wrong MANIFEST format at line: ws/caf\xC3\xA9\r\n");
  EXPECT_EQ(result.exit_code, 1u);
}

}  // namespace
}  // namespace kiln::test
