#include "util/windows_path.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/current_directory.h"
#include "tests/support/iat_patch.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/stderr_bytes.h"
#include "util/win32.h"

namespace kiln::util {
namespace {

using ::kiln::test::ScopedIatPatch;
using ::testing::ExitedWithCode;

// The current directory is a folder of the test's own, <temp>\...\Work\Proj,
// so that its letter case shows which parts of a result were lower-cased.
class WindowsPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::MakeFolder(folder_.Join(L"Work")));
    ASSERT_TRUE(test::MakeFolder(folder_.Join(L"Work\\Proj")));
    current_.emplace(folder_.Join(L"Work\\Proj"));
    ASSERT_TRUE(current_->ok());
    cwd_ = core::AsciiLower(test::CurrentDirectory());
    drive_ = cwd_.substr(0, 1);
  }

  test::ScopedTempDir folder_;
  std::optional<test::ScopedCurrentDirectory> current_;
  std::wstring cwd_;    // lower-cased
  std::wstring drive_;  // lower-cased
};

// The rules are core/windows_path.h's; these show what the system adds.
TEST_F(WindowsPathTest, ConvertsUnderTheLowerCasedCurrentDirectory) {
  std::wstring result;
  EXPECT_TRUE(ConvertToAbsoluteWindowsPath(L"Foo/../Bar", &result));
  EXPECT_EQ(result, L"\\\\?\\" + cwd_ + L"\\Bar");
  EXPECT_TRUE(ConvertToAbsoluteWindowsPath(L"..", &result));
  EXPECT_EQ(result, L"\\\\?\\" + cwd_.substr(0, cwd_.rfind(L'\\')));
  EXPECT_TRUE(ConvertToWindowsPath(L"\\Temp\\A", &result));
  EXPECT_EQ(result, drive_ + L":\\Temp\\A");
  std::string reason;
  EXPECT_FALSE(ConvertToWindowsPath(L"C:foo", &result, &reason));
  EXPECT_EQ(reason, "working-directory relative paths are unsupported");
  EXPECT_FALSE(ConvertToAbsoluteWindowsPath(L"//server/share", &result));
}

TEST_F(WindowsPathTest, ToAbsoluteReturnsTheConversion) {
  EXPECT_EQ(ToAbsoluteWindowsPath(L"Foo/../Bar"), L"\\\\?\\" + cwd_ + L"\\Bar");
}

TEST_F(WindowsPathTest, ToAbsoluteEndsTheLauncherForAnUnconvertiblePath) {
  KILN_EXPECT_EXIT_BYTES(
      ToAbsoluteWindowsPath(L"/usr/bin/bash"), ExitedWithCode(1),
      "LAUNCHER ERROR: Couldn't convert /usr/bin/bash to absolute Windows "
      "path: Unix-style paths are unsupported\r\n");
  KILN_EXPECT_EXIT_BYTES(
      ToAbsoluteWindowsPath(L"C:foo"), ExitedWithCode(1),
      "LAUNCHER ERROR: Couldn't convert C:foo to absolute Windows path: "
      "working-directory relative paths are unsupported\r\n");
}

TEST_F(WindowsPathTest, ToLowerCaseLowerCasesTheWholeConversion) {
  const std::pair<const wchar_t*, std::wstring> kCases[] = {
      {L"C:/Work/Proj.exe.runfiles", L"c:\\work\\proj.exe.runfiles"},
      {L"Foo/./Bar/../Baz.TXT", L"foo\\baz.txt"},
      {L"\\Temp\\A", drive_ + L":\\temp\\a"},
      {L"\\\\?\\C:\\A\\..\\B", L"\\\\?\\c:\\a\\..\\b"},
  };
  for (const auto& [input, expected] : kCases) {
    SCOPED_TRACE(testing::Message() << "input: \"" << input << "\"");
    std::wstring result;
    EXPECT_TRUE(ToLowerCaseWindowsPath(input, &result));
    EXPECT_EQ(result, expected);
  }
}

TEST_F(WindowsPathTest, ToLowerCaseReportsAFailureAndGoesOn) {
  // The child exits 0 only when the call returned false and left the result
  // alone; the line on standard error is the report.
  KILN_EXPECT_EXIT_BYTES(
      {
        std::wstring result = L"untouched";
        const bool converted = ToLowerCaseWindowsPath(L"//server/x", &result);
        std::exit(!converted && result == L"untouched" ? 0 : 2);
      },
      ExitedWithCode(0),
      "LAUNCHER ERROR: Failed to normalize //server/x: network paths are "
      "unsupported\r\n");
}

TEST_F(WindowsPathTest, CurrentDirectoryIsLowerCased) {
  EXPECT_EQ(LowerCaseCurrentDirectory(), cwd_);
  EXPECT_EQ(CurrentDriveLetter(), drive_[0]);
}

TEST_F(WindowsPathTest, ReadsACurrentDirectoryOfMoreThan260Characters) {
  std::wstring deep = folder_.Join(L"Deep");
  ASSERT_TRUE(test::MakeFolder(deep));
  while (deep.size() < 300) {
    deep += L"\\Segment-Of-Forty-Characters-In-Mixed-Case";
    ASSERT_TRUE(test::MakeFolder(deep));
  }
  test::ScopedCurrentDirectory inside(deep);
  if (!inside.ok()) {
    GTEST_SKIP() << "the system refuses a current directory of " << deep.size()
                 << " characters for this program";
  }
  ASSERT_GE(test::CurrentDirectory().size(), 300u);
  EXPECT_EQ(LowerCaseCurrentDirectory(),
            core::AsciiLower(test::CurrentDirectory()));
}

// A stand-in for GetCurrentDirectoryW that answers from a script: each call
// takes the next directory (the last one repeats), and honours the system's
// contract: the text and its length when it fits, else the size it needs
// without writing anything. A directory of "" fails with kScriptedError.
std::vector<std::wstring> scripted_directories;
size_t scripted_call = 0;
constexpr DWORD kScriptedError = ERROR_NOT_ENOUGH_MEMORY;

DWORD WINAPI ScriptedGetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  const std::wstring& directory = scripted_directories[std::min(
      scripted_call++, scripted_directories.size() - 1)];
  if (directory.empty()) {
    SetLastError(kScriptedError);
    return 0;
  }
  if (directory.size() + 1 > size) {
    return static_cast<DWORD>(directory.size() + 1);
  }
  directory.copy(buffer, directory.size());
  buffer[directory.size()] = L'\0';
  return static_cast<DWORD>(directory.size());
}

class ScriptedDirectoryTest : public ::testing::Test {
 protected:
  void Script(std::vector<std::wstring> directories) {
    scripted_directories = std::move(directories);
    scripted_call = 0;
  }

  ScopedIatPatch<DWORD WINAPI(DWORD, LPWSTR)> patch_{
      "kernel32.dll", "GetCurrentDirectoryW", &ScriptedGetCurrentDirectoryW};
};

std::wstring DirectoryOfLength(size_t length) {
  std::wstring directory = L"C:\\Grown";
  while (directory.size() < length) directory += L"\\Level";
  return directory.substr(0, length);
}

TEST_F(ScriptedDirectoryTest, TakesTheDriveFromBehindADevicePrefix) {
  const std::pair<const wchar_t*, wchar_t> kCases[] = {
      {L"D:\\Work", L'd'},
      {L"\\\\?\\E:\\Work", L'e'},
      {L"\u0100:\\Work", L'\u0100'},
      // A network current directory has no drive: the first character.
      {L"\\\\Server\\Share", L'\\'},
  };
  for (const auto& [directory, drive] : kCases) {
    SCOPED_TRACE(testing::Message() << "directory: " << directory);
    Script({directory});
    EXPECT_EQ(LowerCaseCurrentDirectory(), core::AsciiLower(directory));
    EXPECT_EQ(CurrentDriveLetter(), drive);
  }
}

TEST_F(ScriptedDirectoryTest, RelativePathUnderANetworkDirectory) {
  // Wine cannot enter a share, so the system reports one here.
  Script({L"\\\\Server\\Share\\Dir"});
  std::wstring absolute;
  ASSERT_TRUE(ConvertToAbsoluteWindowsPath(L"foo", &absolute));
  EXPECT_EQ(absolute, L"\\\\?\\UNC\\server\\share\\dir\\foo");
}

TEST_F(ScriptedDirectoryTest, ReadsALongDirectoryThroughAnExactBuffer) {
  const std::wstring directory = DirectoryOfLength(260);
  Script({directory});
  EXPECT_EQ(LowerCaseCurrentDirectory(), core::AsciiLower(directory));
  EXPECT_EQ(scripted_call, 2u);
}

TEST_F(ScriptedDirectoryTest, ReadsNothingUnwrittenWhenTheDirectoryGrows) {
  // The second call still reports a size: its buffer holds nothing, and the
  // text comes only from a call that filled it.
  const std::wstring grown = DirectoryOfLength(400);
  Script({DirectoryOfLength(300), grown});
  EXPECT_EQ(LowerCaseCurrentDirectory(), core::AsciiLower(grown));
}

TEST(CurrentDirectoryFailureTest, EndsTheProcessWithAFatalRecord) {
  using Failure = std::pair<std::vector<std::wstring>, std::function<void()>>;
  const std::pair<const char*, Failure> kCases[] = {
      {"first call fails", {{L""}, [] { LowerCaseCurrentDirectory(); }}},
      {"second call fails",
       {{DirectoryOfLength(300), L""}, [] { LowerCaseCurrentDirectory(); }}},
      {"through the drive letter", {{L""}, [] { CurrentDriveLetter(); }}},
      {"through a relative path",
       {{L""},
        [] {
          std::wstring result;
          ConvertToAbsoluteWindowsPath(L"foo", &result);
        }}},
      {"through a rooted path",
       {{L""},
        [] {
          std::wstring result;
          ConvertToWindowsPath(L"\\Temp", &result);
        }}},
      {"through the fatal conversion",
       {{L""}, [] { ToAbsoluteWindowsPath(L"..\\x"); }}},
  };
  for (const auto& [name, failure] : kCases) {
    SCOPED_TRACE(name);
    const auto& [script, statement] = failure;
    KILN_EXPECT_EXIT_BYTES(
        {
          scripted_directories = script;
          ScopedIatPatch patch("kernel32.dll", "GetCurrentDirectoryW",
                               &ScriptedGetCurrentDirectoryW);
          statement();
        },
        ExitedWithCode(36), "FATAL: GetCurrentDirectoryW failed (error 8)\r\n");
  }
}

// Converts paths that need no current directory while the system cannot
// report it, writes each wrong result on standard error and exits 0.
[[noreturn]] void ConvertWithoutCurrentDirectory() {
  scripted_directories = {L""};
  ScopedIatPatch patch("kernel32.dll", "GetCurrentDirectoryW",
                       &ScriptedGetCurrentDirectoryW);
  std::wstring windows;
  ConvertToWindowsPath(L"Foo/./Bar", &windows);
  std::wstring lower;
  ToLowerCaseWindowsPath(L"C:/Work/Proj.exe.runfiles", &lower);
  std::wstring absolute;
  std::string reason;
  const bool refused =
      !ConvertToAbsoluteWindowsPath(L"C:foo", &absolute, &reason);
  const std::pair<std::wstring, std::wstring> kResults[] = {
      {ToAbsoluteWindowsPath(L"C:/Work/../x"), L"\\\\?\\C:\\x"},
      {ToAbsoluteWindowsPath(L"\\\\?\\D:\\A\\..\\B"), L"\\\\?\\D:\\B"},
      {ToAbsoluteWindowsPath(L"nul"), L"NUL"},
      {ToAbsoluteWindowsPath(L""), L""},
      {windows, L"Foo\\Bar"},
      {lower, L"c:\\work\\proj.exe.runfiles"},
      {refused ? std::wstring(reason.begin(), reason.end()) : L"converted",
       L"working-directory relative paths are unsupported"},
  };
  for (const auto& [result, expected] : kResults) {
    if (result != expected) {
      std::fprintf(stderr, "got %ls, expected %ls\n", result.c_str(),
                   expected.c_str());
    }
  }
  std::exit(0);
}

// Only a rooted or relative path reads the current directory (the fatal
// cases above): every other path converts, or is refused with its reason,
// without it.
TEST(CurrentDirectoryFailureTest, OtherPathsConvertWithoutIt) {
  KILN_EXPECT_EXIT_BYTES(ConvertWithoutCurrentDirectory(), ExitedWithCode(0),
                         "");
}

}  // namespace
}  // namespace kiln::util
