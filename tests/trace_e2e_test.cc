// The diagnostics trace end to end: Bash, Python and Java copies run with and
// without KILN_LAUNCHER_DEBUG, the recorder standing in for the interpreter.
// A traced run must give the same standard output and exit code as the
// plain one, and the same standard error once its trace lines are taken out;
// those lines are then checked one by one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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

using ::testing::ElementsAreArray;
using Lines = std::vector<std::string>;

constexpr wchar_t kTraceVariable[] = L"KILN_LAUNCHER_DEBUG";
constexpr std::string_view kPrefix = "LAUNCHER DEBUG: ";
constexpr std::string_view kStartTime = "child started after ";

std::string U(const std::wstring& text) { return ToUtf8(text); }

// Standard error split into the trace's lines (without their prefix and line
// end; the start time, which varies, as N) and everything else, as it came.
void SplitTrace(const std::string& err, Lines* trace, std::string* rest) {
  for (size_t start = 0; start < err.size();) {
    const size_t end = std::min(err.find('\n', start), err.size() - 1) + 1;
    const std::string_view line(err.data() + start, end - start);
    start = end;
    if (!line.starts_with(kPrefix) || !line.ends_with("\r\n")) {
      *rest += line;
      continue;
    }
    std::string text(
        line.substr(kPrefix.size(), line.size() - 2 - kPrefix.size()));
    if (text.starts_with(kStartTime) && text.ends_with(" ms") &&
        text.size() > kStartTime.size() + 3) {
      text = std::string(kStartTime) + "N ms";
    }
    trace->push_back(std::move(text));
  }
}

void Append(Lines* lines, const Lines& more) {
  lines->insert(lines->end(), more.begin(), more.end());
}

// The MANIFEST candidates beside `copy` in their order, up to the first that
// is a file: the one whose name ends in `found`, or none ("no MANIFEST").
Lines CandidatesBeside(const std::wstring& copy, std::string_view found) {
  Lines lines;
  for (const std::string_view suffix :
       {".runfiles/MANIFEST", ".runfiles_manifest"}) {
    lines.push_back("MANIFEST candidate from beside the copy: " + U(copy) +
                    std::string(suffix) +
                    (suffix == found ? " is a file" : " is no file"));
    if (suffix == found) return lines;
  }
  lines.push_back("no MANIFEST");
  return lines;
}

std::string RunfilesBeside(const std::wstring& copy) {
  return "runfiles directory from beside the copy: " + U(AsciiLower(copy)) +
         ".runfiles";
}

// The interpreter of the launch data is the recorder, by its absolute path.
Lines RecorderAsInterpreter() {
  const std::string recorder = U(RecorderExe());
  return {"interpreter: " + recorder, "runfile " + recorder + ": absolute",
          "interpreter " + recorder + " is a file"};
}

class TraceTest : public RecordedLaunchTest {
 protected:
  TraceTest() {
    options_.environment[L"PATH"] = L"C:\\windows\\system32;C:\\windows";
    options_.environment[kRecordExitCodeVariable] = L"7";
  }

  // A copy at dir\<n>\<file_name>; `entries_` keeps its launch data.
  std::wstring Copy(const LaunchEntries& entries,
                    std::wstring_view file_name = L"prog.exe") {
    const std::wstring folder = std::to_wstring(copies_++);
    std::filesystem::create_directories(dir_.Join(folder));
    entries_ = entries;
    return CopyLauncher(dir_, folder + L"\\" + std::wstring(file_name),
                        LaunchDataBlock(entries));
  }

  // Runs `copy` without the trace, then with it, checks that the trace
  // changed nothing else, and returns the traced run's trace lines.
  Lines Traced(const std::wstring& copy,
               const std::vector<std::wstring>& arguments) {
    const ProcessResult plain = Run(copy, arguments);
    options_.environment[kTraceVariable] = L"1";
    traced_ = Run(copy, arguments);
    options_.environment[kTraceVariable] = std::nullopt;
    EXPECT_EQ(traced_.out, plain.out);
    EXPECT_EQ(traced_.exit_code, plain.exit_code);
    Lines trace;
    std::string rest;
    SplitTrace(traced_.err, &trace, &rest);
    EXPECT_EQ(rest, plain.err);
    return trace;
  }

  // The first lines of every trace: the copy, where its launch data lies
  // and each entry in the order of the block.
  Lines Start(const std::wstring& copy) const {
    Lines lines = {
        "copy: " + U(copy),
        "launch data: " + std::to_string(LaunchDataBlock(entries_).size() - 8) +
            " bytes at offset " +
            std::to_string(std::filesystem::file_size(LauncherExe())) +
            ", unsigned copy"};
    for (const auto& [key, value] : entries_) {
      lines.push_back("entry: " + key + "=" + value);
    }
    return lines;
  }

  // The trace's lines of the command, expected to be what
  // --print_launcher_command prints on standard output, one line each.
  void ExpectCommandAsPrinted(const std::wstring& copy,
                              std::vector<std::wstring> arguments,
                              const Lines& trace) {
    arguments.push_back(L"--print_launcher_command");
    const ProcessResult printed = Run(copy, arguments);
    std::string expected;
    for (const std::string& line : trace) {
      if (line.starts_with("command: ")) expected += line.substr(9) + "\r\n";
    }
    EXPECT_EQ(printed.out, expected + "--print_launcher_command\r\n");
  }

  LaunchEntries entries_;
  ProcessResult traced_;
  int copies_ = 0;
};

// The MANIFEST beside the copy; an argument with a line feed, escaped.
TEST_F(TraceTest, PythonWithTheManifestBesideTheCopy) {
  const std::wstring copy = Copy({{"binary_type", "Python"},
                                  {"workspace_name", "ws"},
                                  {"symlink_runfiles_enabled", "0"},
                                  {"python_bin_path", U(RecorderExe())},
                                  {"python_file_short_path", "pkg/main.py"}});
  WriteFileBytes(copy + L".runfiles_manifest",
                 "ws/other C:/o.py\nws/pkg/main.py C:/r/m\xC3\xA9.py\n");
  const Lines trace = Traced(copy, {L"a", L"x y", L"line\nfeed"});

  Lines expected = Start(copy);
  Append(&expected, CandidatesBeside(copy, ".runfiles_manifest"));
  Append(&expected, {RunfilesBeside(copy), "MANIFEST: " + U(Slashes(copy)) +
                                               ".runfiles_manifest, lines: 2"});
  Append(&expected, RecorderAsInterpreter());
  Append(
      &expected,
      {"runfile ws/pkg/main.py (workspace-relative): MANIFEST line 2, "
       "C:/r/m\xC3\xA9.py",
       "set RUNFILES_MANIFEST_ONLY=1",
       "set RUNFILES_MANIFEST_FILE=" + U(Slashes(copy)) + ".runfiles_manifest",
       "command: " + U(RecorderExe()), "command: C:/r/m\xC3\xA9.py",
       "command: a", "command: \"x y\"", "command: line<U+000A>feed",
       "child bound to a job that ends it with the copy",
       "child started after N ms", "child exit code: 7"});
  EXPECT_THAT(trace, ElementsAreArray(expected));
  EXPECT_EQ(traced_.exit_code, 7u);
}

// A configured interpreter that names no file: the fallback, and each
// folder of PATH it was looked for in. The main file is not in the
// directory: a note, and the launch goes on.
TEST_F(TraceTest, PythonFallbackFoundOnPathInDirectoryMode) {
  const std::wstring empty = dir_.Join(L"empty");
  const std::wstring on_path = dir_.Join(L"on path");
  std::filesystem::create_directories(empty);
  std::filesystem::create_directories(on_path);
  ASSERT_TRUE(CopyFileW(RecorderExe().c_str(),
                        (on_path + L"\\python.exe").c_str(), FALSE));
  options_.environment[L"PATH"] = empty + L";rel;" + on_path;
  const std::wstring copy =
      Copy({{"binary_type", "Python"},
            {"workspace_name", "ws"},
            {"symlink_runfiles_enabled", "0"},
            {"python_bin_path", "C:/Python312/python.exe"},
            {"python_file_short_path", "pkg/main.py"}});
  const std::wstring runfiles = AsciiLower(copy) + L".runfiles";
  const Lines trace = Traced(copy, {L"a"});

  Lines expected = Start(copy);
  Append(&expected, CandidatesBeside(copy, ""));
  Append(&expected,
         {RunfilesBeside(copy), "interpreter: C:/Python312/python.exe",
          "runfile C:/Python312/python.exe: absolute",
          "interpreter C:/Python312/python.exe is no file: python.exe instead",
          "runfile ws/pkg/main.py (workspace-relative): " + U(runfiles) +
              "/ws/pkg/main.py is no file",
          "set RUNFILES_DIR=" + U(runfiles), "command: python.exe",
          "command: \"" + U(runfiles) + "/ws/pkg/main.py\"", "command: a",
          "on PATH: " + U(empty) + "\\python.exe is no file",
          "on PATH: " + U(on_path) + "\\python.exe is a file",
          "child bound to a job that ends it with the copy",
          "child started after N ms", "child exit code: 7"});
  EXPECT_THAT(trace, ElementsAreArray(expected));
  ExpectCommandAsPrinted(copy, {L"a"}, trace);
}

// RUNFILES_DIR names the runfiles directory, without a MANIFEST inside; the
// interpreter is a runfile there, the script is not.
TEST_F(TraceTest, BashWithTheRunfilesDirectoryOfTheEnvironment) {
  const std::wstring runfiles_dir = dir_.Join(L"run files");
  const std::wstring runfiles = AsciiLower(runfiles_dir);
  const std::wstring bash = runfiles_dir + L"\\ws\\tools\\bash.exe";
  std::filesystem::create_directories(ParentOf(bash));
  ASSERT_TRUE(CopyFileW(RecorderExe().c_str(), bash.c_str(), FALSE));
  options_.environment[L"RUNFILES_DIR"] = runfiles_dir;
  const std::wstring copy =
      Copy({{"binary_type", "Bash"},
            {"workspace_name", "ws"},
            {"symlink_runfiles_enabled", "0"},
            {"bash_bin_path", "ws/tools/bash.exe"},
            {"bash_file_rlocationpath", "ws/pkg/run.sh"}});
  const Lines trace = Traced(copy, {L"a", L"x y"});

  Lines expected = Start(copy);
  expected.push_back("MANIFEST candidate from RUNFILES_DIR: " +
                     U(runfiles_dir) + "/MANIFEST is no file");
  Append(&expected, CandidatesBeside(copy, ""));
  Append(&expected,
         {"runfiles directory from RUNFILES_DIR: " + U(runfiles),
          "interpreter: ws/tools/bash.exe",
          "runfile ws/tools/bash.exe (workspace first): " + U(runfiles) +
              "/ws/tools/bash.exe is a file",
          "interpreter " + U(runfiles) + "/ws/tools/bash.exe is a file",
          "set PATH=" + U(runfiles) +
              "/ws/tools;C:\\windows\\system32;C:\\windows",
          "runfile ws/pkg/run.sh (workspace first): " + U(runfiles) +
              "/ws/pkg/run.sh is no file",
          "set RUNFILES_DIR=" + U(runfiles),
          "command: " + U(runfiles) + "/ws/tools/bash.exe", "command: -c",
          "command: \"\\\"$0\\\" \\\"$@\\\"\"",
          "command: \"" + U(runfiles) + "/ws/pkg/run.sh\"", "command: a",
          "command: \"x y\"", "child bound to a job that ends it with the copy",
          "child started after N ms", "child exit code: 7"});
  EXPECT_THAT(trace, ElementsAreArray(expected));
  ExpectCommandAsPrinted(copy, {L"a", L"x y"}, trace);
}

// A MANIFEST named by a parent program's RUNFILES_MANIFEST_FILE wins over
// the copy's own and lacks its script: the trace tells where it came from.
TEST_F(TraceTest, InheritedManifestFileThatLacksTheScript) {
  const std::wstring inherited = dir_.Join(L"parent.exe.runfiles_manifest");
  WriteFileBytes(inherited, "ws/other/tool.sh C:/t.sh\n");
  options_.environment[L"RUNFILES_MANIFEST_FILE"] = inherited;
  const std::wstring copy =
      Copy({{"binary_type", "Bash"},
            {"workspace_name", "ws"},
            {"symlink_runfiles_enabled", "0"},
            {"bash_bin_path", U(RecorderExe())},
            {"bash_file_rlocationpath", "ws/pkg/run.sh"}});
  WriteFileBytes(copy + L".runfiles_manifest", "ws/pkg/run.sh C:/r.sh\n");
  const Lines trace = Traced(copy, {});

  Lines expected = Start(copy);
  Append(&expected, {"MANIFEST candidate from RUNFILES_MANIFEST_FILE: " +
                         U(inherited) + " is a file",
                     RunfilesBeside(copy),
                     "MANIFEST: " + U(Slashes(inherited)) + ", lines: 1"});
  Append(&expected, RecorderAsInterpreter());
  expected.push_back("set PATH=" + U(ParentOf(RecorderExe())) +
                     ";C:\\windows\\system32;C:\\windows");
  EXPECT_THAT(trace, ElementsAreArray(expected));
  EXPECT_EQ(traced_.exit_code, 1u);
  EXPECT_THAT(traced_.err,
              testing::EndsWith("LAUNCHER ERROR: Rlocation failed on "
                                "ws/pkg/run.sh, path doesn't exist in "
                                "MANIFEST file " +
                                U(Slashes(inherited)) + "\r\n"));
}

// The MANIFEST inside the default runfiles directory; options of the Java
// launcher, and a class path longer than the limit, which goes to a file.
TEST_F(TraceTest, JavaWithOptionsAndAClasspathFile) {
  const std::wstring copy = Copy({{"binary_type", "Java"},
                                  {"workspace_name", "ws"},
                                  {"symlink_runfiles_enabled", "0"},
                                  {"java_bin_path", "ws/jdk/bin/java.exe"},
                                  {"java_start_class", "pkg.Main"},
                                  {"classpath", "pkg/lib.jar;pkg/app.jar"},
                                  {"jvm_flags", "-Xss2m"}});
  const std::wstring manifest = copy + L".runfiles\\MANIFEST";
  std::filesystem::create_directories(ParentOf(manifest));
  WriteFileBytes(manifest, "ws/jdk/bin/java.exe " + U(RecorderExe()) +
                               "\nws/pkg/lib.jar C:/m/lib.jar\n"
                               "ws/pkg/app.jar D:/m dir/app.jar\n");
  const Lines trace =
      Traced(copy, {L"--debug", L"--classpath_limit=10", L"--jvm_flag=-ea",
                    L"a", L"--wrapper_script_flag=--jvm_flag=-Dx=1"});
  // The file's name is drawn at random: the recorder saw it.
  const std::wstring classpath_file =
      ReadRecord(record_path_).crt_argv.at(2).substr(1);
  EXPECT_THAT(U(classpath_file),
              testing::StartsWith(U(copy.substr(0, copy.size() - 4)) + "-"));

  Lines expected = Start(copy);
  Append(&expected, CandidatesBeside(copy, ".runfiles/MANIFEST"));
  Append(&expected,
         {RunfilesBeside(copy),
          "MANIFEST: " + U(Slashes(manifest)) + ", lines: 3",
          "launcher option: --debug",
          "launcher option: --classpath_limit=10",
          "launcher option: --jvm_flag=-ea",
          "launcher option: --wrapper_script_flag=--jvm_flag=-Dx=1",
          "set JAVA_RUNFILES=" + U(copy) + ".runfiles",
          "runfile ws/jdk/bin/java.exe (workspace first): MANIFEST line 1, " +
              U(RecorderExe()),
          "runfile ws/pkg/lib.jar (workspace-relative): MANIFEST line 2, "
          "C:/m/lib.jar",
          "runfile ws/pkg/app.jar (workspace-relative): MANIFEST line 3, "
          "D:/m dir/app.jar",
          "class path: 29 code units, limit 10, in a file",
          "classpath file: " + U(classpath_file),
          "set RUNFILES_MANIFEST_ONLY=1",
          "set RUNFILES_MANIFEST_FILE=" + U(Slashes(manifest)),
          "command: " + U(RecorderExe()),
          "command: -classpath",
          "command: \"@" + U(classpath_file) + "\"",
          "command: -agentlib:jdwp=transport=dt_socket,server=y,suspend=y,"
          "address=localhost:5005",
          "command: -Xss2m",
          "command: -ea",
          "command: -Dx=1",
          "command: pkg.Main",
          "command: a",
          "child bound to a job that ends it with the copy",
          "child started after N ms",
          "child exit code: 7"});
  EXPECT_THAT(trace, ElementsAreArray(expected));
}

// In directory mode, the class path on the command line; the command as
// --print_launcher_command prints it.
TEST_F(TraceTest, JavaInDirectoryMode) {
  const std::wstring copy = Copy({{"binary_type", "Java"},
                                  {"workspace_name", "ws"},
                                  {"symlink_runfiles_enabled", "1"},
                                  {"java_bin_path", U(RecorderExe())},
                                  {"java_start_class", "pkg.Main"},
                                  {"classpath", "pkg/lib.jar"},
                                  {"jvm_flags", ""}});
  const std::wstring runfiles = AsciiLower(copy) + L".runfiles";
  const Lines trace = Traced(copy, {L"a"});

  Lines expected = Start(copy);
  Append(&expected, CandidatesBeside(copy, ""));
  Append(
      &expected,
      {RunfilesBeside(copy), "set JAVA_RUNFILES=" + U(copy) + ".runfiles",
       "runfile " + U(RecorderExe()) + ": absolute",
       "runfile ws/pkg/lib.jar (workspace-relative): " + U(runfiles) +
           "/ws/pkg/lib.jar is no file",
       "class path: " + std::to_string(runfiles.size() + 15) +
           " code units, limit 7000, on the command line",
       "set RUNFILES_DIR=" + U(runfiles), "command: " + U(RecorderExe()),
       "command: -classpath", "command: \"" + U(runfiles) + "/ws/pkg/lib.jar\"",
       "command: pkg.Main", "command: a",
       "child bound to a job that ends it with the copy",
       "child started after N ms", "child exit code: 7"});
  EXPECT_THAT(trace, ElementsAreArray(expected));
  ExpectCommandAsPrinted(copy, {L"a"}, trace);
}

// Without the variable, or with it empty or "0", a launch writes exactly
// what it wrote before the trace existed: here nothing for a good launch and
// the one message of a bad one. Any other value turns the trace on.
TEST_F(TraceTest, OnlyANonEmptyValueOtherThanZeroTurnsTheTraceOn) {
  const std::wstring good = Copy({{"binary_type", "Python"},
                                  {"workspace_name", "ws"},
                                  {"symlink_runfiles_enabled", "0"},
                                  {"python_bin_path", U(RecorderExe())},
                                  {"use_zip_file", "0"}});
  const std::wstring bad = Copy({{"binary_type", "Python"}});
  struct Case {
    std::optional<std::wstring> value;
    bool on;
  };
  const Case kCases[] = {
      {std::nullopt, false}, {L"", false},   {L"0", false},   {L"FALSE", false},
      {L"off", false},       {L"No", false}, {L"1", true},    {L"yes", true},
      {L"00", true},         {L"0 ", true},  {L"nope", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "KILN_LAUNCHER_DEBUG "
                                    << (c.value ? U(*c.value) : "unset"));
    options_.environment[kTraceVariable] = c.value;
    const ProcessResult launched = Run(good, {});
    const ProcessResult refused = Run(bad, {});
    EXPECT_EQ(launched.out, "");
    EXPECT_EQ(launched.exit_code, 7u);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.exit_code, 1u);
    const std::string message =
        "LAUNCHER ERROR: Cannot find key \"workspace_name\" from launch "
        "data.\r\n\r\n";
    if (!c.on) {
      EXPECT_EQ(launched.err, "");
      EXPECT_EQ(refused.err, message);
      continue;
    }
    EXPECT_THAT(launched.err, testing::StartsWith(std::string(kPrefix)));
    EXPECT_THAT(launched.err, testing::EndsWith("child exit code: 7\r\n"));
    EXPECT_THAT(refused.err, testing::StartsWith(std::string(kPrefix)));
    EXPECT_THAT(refused.err, testing::EndsWith(message));
  }
}

}  // namespace
}  // namespace kiln::test
