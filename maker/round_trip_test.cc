// Copies written by launcher-maker.exe, started for real: the built launcher
// reads the launch data of each binary type and starts the recording program
// in place of bash.exe, python.exe or java.exe, so that the values arrive in
// the child exactly as the tool was given them, "=", blanks, tabs, line feeds
// and non-ASCII letters included.
#include <optional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process_runner.h"
#include "tests/support/record.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_runner.h"
#include "tests/support/utf8.h"
#include "util/win32.h"

namespace kiln::maker {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::Optional;

// The runfiles directory the launcher is told to use. Nothing needs to exist
// in it: the launcher joins runfiles paths to it without a check.
constexpr char kRunfiles[] = "c:\\rf";

// Values that the launcher passes on without a change of its own.
const std::string kWorkspace = "w s=\xC3\xA9";  // "w s=é"
const std::string kOdd = "a=b c\td\ne \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";

// The number of lines of `err`, or -1 when one is no warning.
ptrdiff_t WarningLines(const std::string& err) {
  constexpr std::string_view kWarning = "launcher-maker: warning: ";
  ptrdiff_t count = 0;
  for (size_t start = 0; start < err.size(); ++count) {
    if (err.compare(start, kWarning.size(), kWarning) != 0) return -1;
    const size_t end = err.find('\n', start);
    start = end == std::string::npos ? err.size() : end + 1;
  }
  return count;
}

class RoundTripTest : public ::testing::Test {
 protected:
  RoundTripTest() {
    // The stand-in interpreter, under a name with "=", a blank and letters
    // outside ASCII, so that the interpreter path is a value to check too.
    const std::wstring bin = dir_.Join(L"bin=1 \u00e9\u4e2d");
    CreateDirectoryW(bin.c_str(), nullptr);
    interpreter_ = test::ToUtf8(bin + L"\\interpreter.exe");
    CopyFileW(test::RecorderExe().c_str(), test::FromUtf8(interpreter_).c_str(),
              FALSE);
  }

  // Writes dir\name with the tool, from the built launcher and `entries`,
  // which give `warnings` warnings of their doubtful values and nothing
  // else.
  std::wstring MakeCopy(const std::wstring& name,
                        const std::vector<std::string>& entries,
                        ptrdiff_t warnings = 0) {
    const std::wstring copy = dir_.Join(name);
    std::vector<std::string> args = {"write", "--launcher",
                                     test::ToUtf8(test::LauncherExe()),
                                     "--output", test::ToUtf8(copy)};
    args.insert(args.end(), entries.begin(), entries.end());
    // The tool runner also writes the copy again from show --json.
    const test::ToolResult made = test::RunTool(args);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(WarningLines(made.err), warnings) << made.err;
    // A copy that starts is also one that show finds nothing wrong with.
    const test::ToolResult shown = test::RunTool({"show", test::ToUtf8(copy)});
    EXPECT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_EQ(WarningLines(shown.err), warnings) << shown.err;
    return copy;
  }

  // Starts the copy and returns what the recording program saw.
  test::Record Launch(const std::wstring& copy) {
    const std::wstring record = dir_.Join(L"record");
    test::RunOptions options;
    options.environment[test::kRecordFileVariable] = record;
    options.environment[L"RUNFILES_DIR"] = test::FromUtf8(kRunfiles);
    for (const wchar_t* unset : {L"RUNFILES_MANIFEST_FILE", L"JAVA_RUNFILES",
                                 L"JVM_FLAGS", L"TEST_TMPDIR"}) {
      options.environment[unset] = std::nullopt;
    }
    const test::ProcessResult run = test::RunProgram(copy, {}, options);
    EXPECT_EQ(run.exit_code, 0u) << run.err;
    EXPECT_EQ(run.err, "");
    return test::ReadRecord(record);
  }

  // A runfiles path as the launcher resolves it in the runfiles directory.
  static std::wstring Runfile(const std::string& path) {
    return test::FromUtf8(std::string(kRunfiles) + "/" + path);
  }

  test::ScopedTempDir dir_;
  std::string interpreter_;  // UTF-8
};

TEST_F(RoundTripTest, Bash) {
  const std::wstring copy =
      MakeCopy(L"tool.exe",
               {"binary_type=Bash", "workspace_name=" + kWorkspace,
                "symlink_runfiles_enabled=0", "bash_bin_path=" + interpreter_,
                "bash_file_rlocationpath=ws/" + kOdd + ".sh"});
  const test::Record record = Launch(copy);
  EXPECT_THAT(record.crt_argv, ElementsAre(_, L"-c", L"\"$0\" \"$@\"",
                                           Runfile("ws/" + kOdd + ".sh")));
}

TEST_F(RoundTripTest, PythonWithMainFileInTheRunfiles) {
  const std::wstring copy =
      MakeCopy(L"app.exe",
               {"binary_type=Python", "workspace_name=" + kWorkspace,
                "symlink_runfiles_enabled=1", "python_bin_path=" + interpreter_,
                "python_file_short_path=" + kOdd + ".py"});
  const test::Record record = Launch(copy);
  EXPECT_THAT(record.crt_argv,
              ElementsAre(_, Runfile(kWorkspace + "/" + kOdd + ".py")));
}

TEST_F(RoundTripTest, PythonWithZipFileBesideTheLauncher) {
  const std::wstring copy = MakeCopy(
      L"zipped app.exe",
      {"binary_type=Python", "workspace_name=ws", "symlink_runfiles_enabled=0",
       "python_bin_path=" + interpreter_, "use_zip_file=1"});
  const test::Record record = Launch(copy);
  EXPECT_THAT(record.crt_argv, ElementsAre(_, dir_.Join(L"zipped app.zip")));
}

TEST_F(RoundTripTest, Java) {
  const std::wstring copy = MakeCopy(
      L"server.exe",
      {"binary_type=Java", "workspace_name=" + kWorkspace,
       "symlink_runfiles_enabled=0", "java_bin_path=" + interpreter_,
       "java_start_class=" + kOdd, "jacoco_main_class=" + kOdd,
       "classpath=" + kOdd + ".jar;lib.jar",
       // Flags are separated by tabs: blanks and line feeds stay in a flag.
       "jvm_flags=-Dk=a b\t-Dl=\xC3\xA9\nx"},
      // The blanks in the class path and in a flag, each told of once.
      2);
  const test::Record record = Launch(copy);
  const std::string prefix = std::string(kRunfiles) + "/" + kWorkspace + "/";
  EXPECT_THAT(
      record.crt_argv,
      ElementsAre(_, L"-classpath",
                  test::FromUtf8(prefix + kOdd + ".jar;" + prefix + "lib.jar"),
                  L"-Dk=a b", L"-Dl=\u00e9\nx", test::FromUtf8(kOdd)));
  EXPECT_THAT(record.env.at(L"JACOCO_MAIN_CLASS"),
              Optional(test::FromUtf8(kOdd)));
}

}  // namespace
}  // namespace kiln::maker
