// Tests of the process-level test support: the parts whose faults would make
// launcher tests pass or fail for the wrong reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/death_test_start.h"
#include "tests/support/exit_code.h"
#include "tests/support/file_bytes.h"
#include "tests/support/iat_patch.h"
#include "tests/support/launcher_copy.h"
#include "tests/support/process_runner.h"
#include "tests/support/record.h"
#include "tests/support/scoped_environment_variable.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/utf8.h"
#include "util/win32.h"

namespace kiln::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using namespace std::string_literals;

// The separator at the end survives as well: "/a b/é/" becomes "Z:\a b\é\", with the blank and the
// letter unchanged.
TEST(LinuxPathToWindowsTest, PutsTheLinuxRootOnDriveZ) {
  const struct {
    std::wstring linux_path;
    std::wstring windows_path;
  } cases[] = {
      {L"/", LR"(Z:\)"},
      {L"/work/main/build", LR"(Z:\work\main\build)"},
      {L"/a b/\u00e9/", L"Z:\\a b\\\u00e9\\"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(LinuxPathToWindows(row.linux_path), row.windows_path);
  }
}

// Each row is checked in both directions, so text that goes out as bytes must come back the same.
// A lone surrogate is encoded like any other 16-bit value, 0xD800 as ED A0 80, although strict
// UTF-8 has no such sequence. The last row needs the s suffix on both literals: without it they
// would end at the NUL.
TEST(Utf8Test, EncodesEveryPlaneAndKeepsUnpairedSurrogates) {
  const struct {
    std::wstring text;
    std::string bytes;
  } cases[] = {
      {L"a", "a"},
      {L"\u00e9", "\xC3\xA9"},
      {L"\u4e2d", "\xE4\xB8\xAD"},
      {L"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::wstring(1, wchar_t(0xD800)), "\xED\xA0\x80"},
      {L"x"s + wchar_t(0xDC00) + L"y", "x\xED\xB0\x80y"},
      {L"a\0b"s, "a\0b"s},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(::testing::PrintToString(row.text));
    EXPECT_EQ(ToUtf8(row.text), row.bytes);
    EXPECT_EQ(FromUtf8(row.bytes), row.text);
  }
}

// One U+FFFD stands for each refused byte, not for each broken sequence: the two bytes E4 B8 give
// two of them, and F4 90 80 80 gives four. In the last row the literal is split after \xC3 because
// the hexadecimal escape would otherwise take the "a" as a further digit.
TEST(Utf8Test, ReplacesEachByteOutsideASequence) {
  const struct {
    std::string bytes;
    std::wstring text;
    const char* reason;
  } cases[] = {
      {"\xFF", L"\uFFFD", "never a UTF-8 byte"},
      {"\xC0\x80", L"\uFFFD\uFFFD", "overlong NUL"},
      {"\xE4\xB8", L"\uFFFD\uFFFD", "truncated"},
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD", "beyond U+10FFFF"},
      {"\xC3"
       "a",
       L"\uFFFDa", "no continuation byte"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(FromUtf8(row.bytes), row.text) << row.reason;
  }
}

// The whole text has to be one number that fits 32 bits. 4294967295 is the largest accepted and
// one more gives nullopt, not a wrapped 0. Hexadecimal needs its prefix, so "ff" is refused, and
// so are a sign, a leading blank and trailing letters.
TEST(ParseExitCodeTest, ReadsAll32BitsInDecimalOrHexadecimal) {
  EXPECT_EQ(ParseExitCode(L"0"), 0u);
  EXPECT_EQ(ParseExitCode(L"42"), 42u);
  EXPECT_EQ(ParseExitCode(L"4294967295"), 0xFFFFFFFFu);
  EXPECT_EQ(ParseExitCode(L"0xC0000005"), 0xC0000005u);
  EXPECT_EQ(ParseExitCode(L"0Xff"), 0xFFu);
  for (const wchar_t* bad : {L"", L"0x", L"-1", L"4294967296", L"0x100000000",
                             L"12a", L" 1", L"ff"}) {
    EXPECT_EQ(ParseExitCode(bad), std::nullopt)
        << ::testing::PrintToString(std::wstring(bad));
  }
}

TEST(LaunchDataBlockTest, EndsEachEntryWithNulAndTheBlockWithItsLength) {
  // The length counts the entries with their NULs: 17 bytes for "binary_type=Bash", 6 for "k=a=b"
  // and 3 for "e=" make 26, which is 0x1a. An "=" inside a value is not escaped.
  EXPECT_EQ(LaunchDataBlock({{"binary_type", "Bash"}, {"k", "a=b"}, {"e", ""}}),
            "binary_type=Bash\0k=a=b\0e=\0\x1a\0\0\0\0\0\0\0"s);
  EXPECT_EQ(LaunchDataBlock({}), std::string(8, '\0'));
  // The field is 8 bytes, lowest byte first, as the next check shows; -1 has all its bits set and
  // so fills every byte with 0xFF.
  EXPECT_EQ(LengthField(-1), std::string(8, '\xFF'));
  EXPECT_EQ(LengthField(0x0102030405060708),
            "\x08\x07\x06\x05\x04\x03\x02\x01");
}

// The values are chosen to confuse a parser that looks for line ends or headers instead of
// trusting the length: line feeds, a NUL, and text such as "5 \n" that resembles a length line. An
// unpaired surrogate must survive too, and an empty variable must stay distinct from an unset one.
TEST(RecordTest, FormatAndParseGiveBackEveryField) {
  Record record;
  record.command_line = L"\"C:\\r.exe\" a\n \n";
  record.crt_argv = {L"C:\\r.exe", L"", L"a\n", L"5 \n"};
  record.shell_argv = {L"x"s + wchar_t(0xD83D)};
  record.cwd = L"C:\\dir \u00e9";
  record.env = {{L"PATH", L""}, {L"RUNFILES_DIR", std::nullopt}};
  record.argfiles = {"\0\r\n\n1 2\n"s, ""};
  EXPECT_EQ(ParseRecord(FormatRecord(record)), record);
}

// A field is a name, a blank, a length, a line end, then that many bytes and another line end.
// With "cwd 2" before "C:\", the parser takes "C:" and then meets the backslash where the line end
// has to be. An unset variable may carry no value.
TEST(RecordTest, RefusesATruncatedOrUnknownRecord) {
  const struct {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"cwd 5\nC:\\ab", "value cut short"},
      {"cwd 2\nC:\\\n", "length smaller than the value"},
      {"cwd 2\nC:", "no line end after the value"},
      {"cwd\nC:\n", "no length"},
      {"cwd x\nC:\n", "length not a number"},
      {"cwd 2", "header line cut short"},
      {"home 2\nC:\n", "unknown field"},
      {"unset:PATH 1\nx\n", "an unset variable with a value"},
  };
  for (const auto& row : cases) {
    EXPECT_THROW(ParseRecord(row.bytes), std::runtime_error) << row.reason;
  }
}

TEST(ScopedTempDirTest, IsFreshAndTakesItsContentsWithIt) {
  // Declared outside the inner scope so that the name is still at hand after the folder's
  // destructor has run.
  std::wstring path;
  {
    ScopedTempDir dir;
    path = dir.path();
    EXPECT_THAT(path, HasSubstr(L"kiln dir \u00e9 \u00fc "));
    EXPECT_TRUE(std::filesystem::is_empty(path));
    ScopedTempDir other;
    EXPECT_NE(other.path(), path);
    WriteFileBytes(dir.Join(L"f \u00fc"), "x");
    std::filesystem::create_directory(dir.Join(L"sub \u00e9"));
    WriteFileBytes(dir.Join(L"sub \u00e9\\g"), "y");
    EXPECT_EQ(ReadFileBytes(dir.Join(L"sub \u00e9\\g")), "y");
    // Deeper than 260 characters, which only the long-path form reaches.
    std::wstring deep = dir.Join(L"deep");
    ASSERT_TRUE(MakeFolder(deep));
    // MakeFolder creates a single level, so the path grows by one segment at a time and each new
    // folder finds its parent in place.
    while (deep.size() < 300) {
      deep += L"\\Segment-Of-Forty-Characters-In-Mixed-Case";
      ASSERT_TRUE(MakeFolder(deep));
    }
  }
  // This covers the deep folders as well: Windows does not remove a folder that still has
  // contents, so one level left behind would keep the top folder in existence.
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The child runs the constructors again. For `own` it makes a new folder, while for `same` it
// looks up the variable with the same index the parent used, 1 for the first kSameFolder folder of
// a test. The parent has to write its marks before EXPECT_EXIT, since that is where the child
// starts.
TEST(ScopedTempDirTest, ADeathTestsChildFindsOnlyTheFolderMadeForIt) {
  const ScopedTempDir own;
  const ScopedTempDir same(ScopedTempDir::InDeathTest::kSameFolder);
  // The child runs these lines too: only the parent marks the folders.
  if (!::testing::internal::InDeathTestChild()) {
    WriteFileBytes(own.Join(L"mark"), "own");
    WriteFileBytes(same.Join(L"mark"), "same");
  }
  EXPECT_EXIT(
      {
        const bool found = ReadFileBytes(same.Join(L"mark")) == "same";
        const bool fresh = std::filesystem::is_empty(own.path());
        WriteFileBytes(same.Join(L"child"), "was here");
        std::exit(found && fresh ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The child's file shows that both processes used one folder, and the mark still being there
  // shows that the child did not remove it on its way out.
  EXPECT_EQ(ReadFileBytes(same.Join(L"child")), "was here");
  EXPECT_EQ(ReadFileBytes(same.Join(L"mark")), "same");
}

TEST(ScopedEnvironmentVariableTest, PutsBackUnsetEmptyAndSetValues) {
  constexpr wchar_t kName[] = L"KILN_SCOPED_VARIABLE_TEST";
  using Value = std::optional<std::wstring>;
  // All 16 pairs of these values are tried. Unset and empty are separate cases, so code that took
  // one for the other would fail, and the 5000 characters would show a value cut to a small fixed
  // buffer.
  const Value kValues[] = {std::nullopt, L"", L"v \u00e9",
                           std::wstring(5000, L'x')};
  for (const Value& before : kValues) {
    for (const Value& during : kValues) {
      const auto show = [](const Value& value) {
        return value ? std::to_string(value->size()) + " characters" : "unset";
      };
      SCOPED_TRACE("before: " + show(before) + ", during: " + show(during));
      SetEnvironmentValue(kName, before);
      // An assertion, because the check after the scope proves nothing when the starting value was
      // never in place.
      ASSERT_EQ(EnvironmentValue(kName), before);
      {
        const ScopedEnvironmentVariable scoped(kName, during);
        EXPECT_EQ(EnvironmentValue(kName), during);
      }
      EXPECT_EQ(EnvironmentValue(kName), before);
    }
  }
  // The last round leaves the 5000 characters set; later tests and the children they start would
  // inherit them.
  SetEnvironmentValue(kName, std::nullopt);
}

TEST(CopyProgramTest, AppendsTheTailAndTheCopyStillRuns) {
  ScopedTempDir dir;
  // The tail has the form of a launch data block: "k=v" and its NUL are 4 bytes, which the length
  // field states. Windows ignores bytes after the end of the program's image, so the copy must
  // still start and return the 7 it is given.
  const std::string tail = "k=v\0"s + LengthField(4);
  const std::wstring copy =
      CopyProgram(NoopExe(), dir, L"copy \u00e9.exe", tail);
  const std::optional<std::string> original = ReadFileBytes(NoopExe());
  ASSERT_TRUE(original.has_value());
  EXPECT_EQ(ReadFileBytes(copy), *original + tail);
  EXPECT_EQ(RunProgram(copy, {L"7"}).exit_code, 7u);
}

TEST(RunProgramTest, ReadsTheWhole32BitExitCode) {
  // 256 would come back as 0 if just the low 8 bits were kept, and the two largest values would be
  // negative as signed numbers.
  for (const uint32_t code : {0u, 1u, 256u, 0xC0000005u, 0xFFFFFFFFu}) {
    EXPECT_EQ(RunProgram(NoopExe(), {std::to_wstring(code)}).exit_code, code);
  }
}

// The test prefix starts no debugger for a crashed program: otherwise the
// debugger holds the child and this run ends at the runner's time-out.
TEST(RunProgramTest, ACrashEndsTheChildWithItsExceptionCode) {
  const ProcessResult result =
      RunProgram(BuildFile("tests/crasher.exe").wstring(), {});
  EXPECT_EQ(result.exit_code, 0xC0000005u);
  // Wine's debugger, had it attached, would have written its report (a
  // register dump and a backtrace) into the output the child passed on.
  EXPECT_THAT(result.out + result.err, Not(HasSubstr("Backtrace:")));
}

// CreateProcessW failing with a chosen error for the next few calls.
struct StartFailures {
  // The replacement below is a plain function and can hold no state, so the test hands it its
  // instructions through this global.
  DWORD error = 0;
  int left = 0;
  // Counts refused and forwarded calls alike.
  int calls = 0;
  // Must be set before the first call that is let through, as it is null until then.
  decltype(&CreateProcessW) real = nullptr;
} start_failures;

// The signature and calling convention must match CreateProcessW exactly, since callers reach this
// function through a pointer they take for the real one.
BOOL WINAPI FailingCreateProcessW(LPCWSTR application, LPWSTR command_line,
                                  LPSECURITY_ATTRIBUTES process,
                                  LPSECURITY_ATTRIBUTES thread, BOOL inherit,
                                  DWORD flags, LPVOID environment,
                                  LPCWSTR directory, LPSTARTUPINFOW startup,
                                  LPPROCESS_INFORMATION info) {
  ++start_failures.calls;
  if (start_failures.left > 0) {
    --start_failures.left;
    SetLastError(start_failures.error);
    return FALSE;
  }
  return start_failures.real(application, command_line, process, thread,
                             inherit, flags, environment, directory, startup,
                             info);
}

// Wine's transient ERROR_INTERNAL_ERROR is retried once; every other error
// is not.
TEST(RunProgramTest, StartsAgainOnlyAfterWinesTransientError) {
  // In the first row call 1 is refused and call 2 reaches the real function. In the second both
  // are refused, and the count of 2 shows that no third try follows. In the third the single
  // refusal is final.
  const struct {
    DWORD error;
    int failures;
    bool runs;
    int calls;
  } cases[] = {
      {ERROR_INTERNAL_ERROR, 1, true, 2},
      {ERROR_INTERNAL_ERROR, 2, false, 2},
      {ERROR_ACCESS_DENIED, 1, false, 1},
  };
  ScopedIatPatch patch("kernel32.dll", "CreateProcessW",
                       &FailingCreateProcessW);
  start_failures.real = patch.original();
  for (const auto& row : cases) {
    SCOPED_TRACE(::testing::Message() << row.error << " " << row.failures);
    // The global outlives each row, so all three values are set afresh.
    start_failures.error = row.error;
    start_failures.left = row.failures;
    start_failures.calls = 0;
    if (row.runs) {
      EXPECT_EQ(RunProgram(NoopExe(), {L"7"}).exit_code, 7u);
    } else {
      EXPECT_THROW(RunProgram(NoopExe(), {L"7"}), std::runtime_error);
    }
    EXPECT_EQ(start_failures.calls, row.calls);
  }
}

// A launcher that met the same error when it started its own child is run
// once more; a failed start with another code, or a 1359 without the
// launcher's report of a start, is the result. cmd.exe stands in for the
// launcher, and counts its runs in a file.
TEST(RunProgramTest, RunsALauncherAgainOnlyAfterItsChildMetWinesError) {
  const struct {
    const char* name;
    const wchar_t* reason;
    uint32_t exit_code;
    int runs;
  } cases[] = {
      {"the launcher's child met 1359", L"(error: 1359): Internal error.", 1359,
       2},
      {"the launcher's child was not found", L"(error: 2): File not found.", 2,
       1},
      {"1359 without a failed start", nullptr, 1359, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    const std::wstring runs = dir.Join(L"runs.txt").wstring();
    // Each run appends one line to the file, so two runs leave "run" in it twice.
    std::wstring script = L"echo run>>\"" + runs + L"\"";
    if (c.reason != nullptr) {
      // The blank before 1>&2 matters: cmd.exe then reads the 1 as the output handle and not as
      // part of the text.
      script += L" & echo LAUNCHER ERROR: Cannot launch process: x 1>&2";
      script += L" & echo Reason: " + std::wstring(c.reason) + L" 1>&2";
    }
    script += L" & exit " + std::to_wstring(c.exit_code);
    // With more than two quotes after /c, cmd.exe drops the first and the last one. The outer pair
    // is there for that, so the quotes around the file name survive.
    const ProcessResult result =
        RunCommandLine(L"cmd.exe /c \"" + script + L"\"");
    EXPECT_EQ(result.exit_code, c.exit_code);
    const std::string record = ReadFileBytes(runs).value_or("");
    int recorded_runs = 0;
    for (size_t at = record.find("run"); at != std::string::npos;
         at = record.find("run", at + 1)) {
      ++recorded_runs;
    }
    EXPECT_EQ(recorded_runs, c.runs);
  }
}

// The same error at the start of a death test's child: started once more.
TEST(DeathTestStartTest, StartsTheChildAgainAfterWinesTransientError) {
  // Static, so that the lambda can use them without a capture and still convert to a function
  // pointer. The initializer runs once per process, hence the separate reset of `calls` for a
  // repeated test.
  static int calls = 0;
  static decltype(&CreateProcessA) real = death_test_create_process;
  calls = 0;
  death_test_create_process =
      [](LPCSTR application, LPSTR command_line, LPSECURITY_ATTRIBUTES process,
         LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags,
         LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup,
         LPPROCESS_INFORMATION info) -> BOOL {
    if (++calls == 1) {
      SetLastError(ERROR_INTERNAL_ERROR);
      return FALSE;
    }
    return real(application, command_line, process, thread, inherit, flags,
                environment, directory, startup, info);
  };
  EXPECT_EXIT(ExitProcess(3), ::testing::ExitedWithCode(3), "");
  // Reached even when the expectation above fails, as EXPECT_EXIT does not leave the test; later
  // death tests need the real function back.
  death_test_create_process = real;
  EXPECT_EQ(calls, 2);
}

TEST(RunProgramTest, ThrowsWhenTheProgramCannotStart) {
  ScopedTempDir dir;
  EXPECT_THROW(RunProgram(dir.Join(L"missing.exe").wstring(), {}),
               std::runtime_error);
}

// The recorder is what every launcher test reads its child's view from, so
// its record must be exact for arguments, variables, folder and argfiles.
TEST(RecorderTest, RecordsWhatItWasStartedWith) {
  ScopedTempDir dir;
  const std::wstring argfile = dir.Join(L"class path \u00e9.txt");
  const std::string argfile_bytes = "-classpath\r\nC:\\a b\\x.jar\n\0end"s;
  WriteFileBytes(argfile, argfile_bytes);
  // These cover what quoting can get wrong: an empty argument, blanks, a backslash before a quote
  // and at the end, a line feed, and a character outside the 16-bit range. The two "@" arguments
  // name one file that exists and one that does not.
  const std::vector<std::wstring> arguments = {
      L"",
      L"a b",
      LR"(a\"b)",
      LR"(\)",
      LR"(t\)",
      L"line\nfeed",
      L"\u00e9\U0001F600",
      L"@" + argfile,
      L"@" + dir.Join(L"missing").wstring(),
  };
  RunOptions options;
  options.environment = {
      {kRecordFileVariable, dir.Join(L"record")},
      {kRecordExitCodeVariable, L"0xC0000005"},
      {L"RUNFILES_DIR", L"C:\\rf \u00e9"},
      {L"RUNFILES_MANIFEST_ONLY", L""},
      {L"RUNFILES_MANIFEST_FILE", std::nullopt},
      {L"JAVA_RUNFILES", std::nullopt},
      {L"JACOCO_MAIN_CLASS", std::nullopt},
      // Names match without regard to case: this replaces PATH.
      {L"path", L"C:\\only"},
  };
  options.current_directory = dir.path();
  const std::wstring recorder = RecorderExe();

  const ProcessResult result = RunProgram(recorder, arguments, options);
  EXPECT_EQ(result.exit_code, 0xC0000005u);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");

  const Record record = ReadRecord(dir.Join(L"record"));
  EXPECT_EQ(record.command_line, CommandLineFor(recorder, arguments));
  std::vector<std::wstring> argv = arguments;
  argv.insert(argv.begin(), recorder);
  EXPECT_EQ(record.crt_argv, argv);
  EXPECT_EQ(record.shell_argv, argv);
  EXPECT_EQ(record.cwd, dir.path());
  // The maps are compared whole, so the record must list exactly these names, with unset ones
  // present as nullopt. "path" has to show up as PATH.
  const std::map<std::wstring, std::optional<std::wstring>> env = {
      {L"RUNFILES_DIR", L"C:\\rf \u00e9"},
      {L"RUNFILES_MANIFEST_ONLY", L""},
      {L"RUNFILES_MANIFEST_FILE", std::nullopt},
      {L"JAVA_RUNFILES", std::nullopt},
      {L"JACOCO_MAIN_CLASS", std::nullopt},
      {L"PATH", L"C:\\only"},
  };
  EXPECT_EQ(record.env, env);
  // One entry for two "@" arguments: the missing file adds nothing. The bytes must match with
  // "\r\n", the lone "\n" and the NUL untouched.
  EXPECT_EQ(record.argfiles, std::vector<std::string>{argfile_bytes});
}

TEST(RecorderTest, SaysWhenItHasNowhereToWrite) {
  RunOptions options;
  // nullopt removes the variable from the child's environment even if this process has it set.
  options.environment[kRecordFileVariable] = std::nullopt;
  const ProcessResult result = RunProgram(RecorderExe(), {}, options);
  EXPECT_EQ(result.exit_code, kChildSetupFailure);
  EXPECT_THAT(result.err, StartsWith("recorder: KILN_RECORD_FILE is not set"));
}

// The tests below start this test program again as their child, running one
// of the disabled cases that follow.
std::wstring OwnPath() {
  std::wstring path(32768, L'\0');
  // GetModuleFileNameW returns the length without the closing NUL, and the buffer is cut to it.
  path.resize(GetModuleFileNameW(nullptr, path.data(),
                                 static_cast<DWORD>(path.size())));
  return path;
}

std::vector<std::wstring> RunOnly(const wchar_t* test_name) {
  return {L"--gtest_also_run_disabled_tests",
          L"--gtest_filter=ChildProcess." + std::wstring(test_name)};
}

// Eight chunks of 128 KiB make 1 MiB on each stream.
constexpr size_t kChunk = 128 * 1024;
constexpr int kChunks = 8;

std::string Chunk(char fill, int index) {
  // The letter moves on with the index, 'a' to 'h' for standard output, so a lost or misplaced
  // chunk changes the text.
  return std::string(kChunk, static_cast<char>(fill + index));
}

void WriteAll(DWORD stream, const std::string& bytes) {
  DWORD written = 0;
  // A failed assertion leaves just this helper, but it marks the child's test as failed, and the
  // parent sees that in the exit code.
  ASSERT_TRUE(WriteFile(GetStdHandle(stream), bytes.data(),
                        static_cast<DWORD>(bytes.size()), &written, nullptr));
  ASSERT_EQ(written, bytes.size());
}

// Alternating chunks, each larger than a pipe's buffer: a parent that
// drains one stream before the other never sees this child end.
TEST(ChildProcess, DISABLED_FillsBothStreams) {
  for (int i = 0; i < kChunks; ++i) {
    WriteAll(STD_OUTPUT_HANDLE, Chunk('a', i));
    WriteAll(STD_ERROR_HANDLE, Chunk('A', i));
  }
}

TEST(ChildProcess, DISABLED_Sleeps) { Sleep(INFINITE); }

// Its own child holds the same pipes open after it is gone.
TEST(ChildProcess, DISABLED_SleepsBesideASleepingChild) {
  std::wstring command_line =
      CommandLineFor(OwnPath(), RunOnly(L"DISABLED_Sleeps"));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // TRUE lets the new process inherit the pipe handles, and CreateProcessW may write to the
  // command line, which is why it is a mutable buffer.
  ASSERT_TRUE(CreateProcessW(nullptr, command_line.data(), nullptr, nullptr,
                             TRUE, 0, nullptr, nullptr, &startup, &info));
  // Closing these handles does not end the process; it sleeps on by itself.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  Sleep(INFINITE);
}

TEST(RunProgramTest, DrainsBothStreamsAtOnce) {
  const ProcessResult result =
      RunProgram(OwnPath(), RunOnly(L"DISABLED_FillsBothStreams"));
  EXPECT_EQ(result.exit_code, 0u);
  std::string out;
  std::string err;
  for (int i = 0; i < kChunks; ++i) {
    out += Chunk('a', i);
    err += Chunk('A', i);
  }
  EXPECT_EQ(result.err, err);
  // Standard output also carries the child's own test report.
  EXPECT_NE(result.out.find(out), std::string::npos);
}

TEST(RunProgramTest, KillsAChildThatOutlivesItsTimeout) {
  RunOptions options;
  options.timeout = std::chrono::milliseconds(1500);
  // The second child is the harder case: after it is killed, its own child still holds the pipes'
  // write ends, so a runner that waited for the end of the output would never return to throw.
  for (const wchar_t* child :
       {L"DISABLED_Sleeps", L"DISABLED_SleepsBesideASleepingChild"}) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(child)));
    EXPECT_THROW(RunProgram(OwnPath(), RunOnly(child), options),
                 std::runtime_error);
  }
}

}  // namespace
}  // namespace kiln::test
