#include "util/windows_path.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/current_directory.h"
#include "tests/support/iat_patch.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/stderr_bytes.h"
#include "util/path_text.h"
#include "util/win32.h"

namespace kiln::launcher {
namespace {

using ::kiln::test::ScopedIatPatch;
using ::testing::ExitedWithCode;

// Expected values are written as in a table for the current directory
// C:\Work\Proj, with {cwd} for the lower-cased current directory, {parent} for
// its parent and {d} for its drive letter.
struct Placeholders {
  std::wstring cwd;
  std::wstring parent;
  std::wstring drive;
};

std::wstring Expand(std::wstring text, const Placeholders& values) {
  const std::pair<std::wstring_view, const std::wstring*> names[] = {
      {L"{cwd}", &values.cwd},
      {L"{parent}", &values.parent},
      {L"{d}", &values.drive}};
  for (const auto& [name, value] : names) {
    for (size_t at = text.find(name); at != std::wstring::npos;
         at = text.find(name, at + value->size())) {
      text.replace(at, name.size(), *value);
    }
  }
  return text;
}

// The current directory is a folder of the test's own, <temp>\...\Work\Proj,
// so that its letter case shows which parts of a result were lower-cased.
class WindowsPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::MakeFolder(folder_.Join(L"Work")));
    ASSERT_TRUE(test::MakeFolder(folder_.Join(L"Work\\Proj")));
    current_.emplace(folder_.Join(L"Work\\Proj"));
    ASSERT_TRUE(current_->ok());
    const std::wstring cwd = AsciiLower(test::CurrentDirectory());
    values_.cwd = cwd;
    values_.parent = cwd.substr(0, cwd.rfind(L'\\'));
    values_.drive = cwd.substr(0, 1);
  }

  test::ScopedTempDir folder_;
  std::optional<test::ScopedCurrentDirectory> current_;
  Placeholders values_;
};

struct ConversionCase {
  const wchar_t* input;
  const wchar_t* windows;   // ConvertToWindowsPath
  const wchar_t* absolute;  // ConvertToAbsoluteWindowsPath
};

TEST_F(WindowsPathTest, ConvertsAcceptedPaths) {
  const ConversionCase kCases[] = {
      {L"", L"", L""},
      // The null device, however it is spelled.
      {L"/dev/null", L"NUL", L"NUL"},
      {L"nul", L"NUL", L"NUL"},
      {L"NUL", L"NUL", L"NUL"},
      {L"Nul", L"NUL", L"NUL"},
      {L"nul.txt", L"nul.txt", L"\\\\?\\{cwd}\\nul.txt"},
      // Drive paths keep their letter case.
      {L"C:/Foo/./Bar/../baz", L"C:\\Foo\\baz", L"\\\\?\\C:\\Foo\\baz"},
      {L"c:\\foo\\", L"c:\\foo", L"\\\\?\\c:\\foo"},
      {L"C:\\", L"C:\\", L"\\\\?\\C:\\"},
      {L"C:\\..\\x", L"C:\\x", L"\\\\?\\C:\\x"},
      {L"x:\\a\\..\\..\\b", L"x:\\b", L"\\\\?\\x:\\b"},
      // Relative to the root of the current drive.
      {L"\\", L"{d}:\\", L"\\\\?\\{d}:\\"},
      {L"\\Temp\\A", L"{d}:\\Temp\\A", L"\\\\?\\{d}:\\Temp\\A"},
      // Device prefixes: kept as they are, or replaced by the long-path one.
      {L"\\\\?\\C:\\A\\..\\B", L"\\\\?\\C:\\A\\..\\B", L"\\\\?\\C:\\B"},
      {L"\\\\.\\C:\\x", L"\\\\.\\C:\\x", L"\\\\?\\C:\\x"},
      {L"\\??\\C:\\x", L"\\??\\C:\\x", L"\\\\?\\C:\\x"},
      // Relative paths: collapsed, then put under the current directory.
      {L"foo", L"foo", L"\\\\?\\{cwd}\\foo"},
      {L"foo/..", L"", L"\\\\?\\{cwd}"},
      {L"foo/../..", L"..", L"\\\\?\\{parent}"},
      {L"..", L"..", L"\\\\?\\{parent}"},
      {L"./a", L"a", L"\\\\?\\{cwd}\\a"},
      {L".", L".", L"\\\\?\\{cwd}"},
      {L"../x", L"..\\x", L"\\\\?\\{parent}\\x"},
      {L"a/./b", L"a\\b", L"\\\\?\\{cwd}\\a\\b"},
      {L"a//b", L"a\\b", L"\\\\?\\{cwd}\\a\\b"},
      {L"a/b/", L"a\\b", L"\\\\?\\{cwd}\\a\\b"},
      {L"Foo/Bar.TXT", L"Foo\\Bar.TXT", L"\\\\?\\{cwd}\\Foo\\Bar.TXT"},
  };
  for (const ConversionCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "input: \"" << c.input << "\"");
    std::wstring windows = L"not set";
    std::string reason = "not set";
    EXPECT_TRUE(ConvertToWindowsPath(c.input, &windows, &reason));
    EXPECT_EQ(windows, Expand(c.windows, values_));
    std::wstring absolute = L"not set";
    EXPECT_TRUE(ConvertToAbsoluteWindowsPath(c.input, &absolute, &reason));
    EXPECT_EQ(absolute, Expand(c.absolute, values_));
    EXPECT_EQ(reason, "not set");
  }
}

struct RejectedCase {
  const wchar_t* input;
  const char* reason;
};

TEST_F(WindowsPathTest, RejectsPathsWithTheirReasonAndLeavesResultAlone) {
  const RejectedCase kCases[] = {
      {L"/dev/null/x", "Unix-style paths are unsupported"},
      {L"/", "Unix-style paths are unsupported"},
      {L"/usr/bin/bash", "Unix-style paths are unsupported"},
      {L"C:", "working-directory relative paths are unsupported"},
      {L"C:foo", "working-directory relative paths are unsupported"},
      {L"//server/share", "network paths are unsupported"},
      {L"\\\\server\\share", "network paths are unsupported"},
      {L"\\/server", "network paths are unsupported"},
  };
  for (const RejectedCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "input: \"" << c.input << "\"");
    std::wstring result = L"untouched";
    std::string reason;
    EXPECT_FALSE(ConvertToWindowsPath(c.input, &result, &reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(result, L"untouched");
    reason.clear();
    EXPECT_FALSE(ConvertToAbsoluteWindowsPath(c.input, &result, &reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(result, L"untouched");
    // Without a reason argument only the result says it failed.
    EXPECT_FALSE(ConvertToWindowsPath(c.input, &result));
    EXPECT_FALSE(ConvertToAbsoluteWindowsPath(c.input, &result));
    EXPECT_EQ(result, L"untouched");
  }
}

TEST_F(WindowsPathTest, ToAbsoluteReturnsTheConversion) {
  EXPECT_EQ(ToAbsoluteWindowsPath(L"Foo/../Bar"),
            Expand(L"\\\\?\\{cwd}\\Bar", values_));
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
  const std::pair<const wchar_t*, const wchar_t*> kCases[] = {
      {L"C:/Work/Proj.exe.runfiles", L"c:\\work\\proj.exe.runfiles"},
      {L"Foo/./Bar/../Baz.TXT", L"foo\\baz.txt"},
      {L"\\Temp\\A", L"{d}:\\temp\\a"},
      {L"\\\\?\\C:\\A\\..\\B", L"\\\\?\\c:\\a\\..\\b"},
  };
  for (const auto& [input, expected] : kCases) {
    SCOPED_TRACE(testing::Message() << "input: \"" << input << "\"");
    std::wstring result;
    EXPECT_TRUE(ToLowerCaseWindowsPath(input, &result));
    EXPECT_EQ(result, Expand(expected, values_));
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
  EXPECT_EQ(LowerCaseCurrentDirectory(), values_.cwd);
  EXPECT_EQ(CurrentDriveLetter(), static_cast<char>(values_.drive[0]));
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
  EXPECT_EQ(LowerCaseCurrentDirectory(), AsciiLower(test::CurrentDirectory()));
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
  const std::pair<const wchar_t*, char> kCases[] = {
      {L"D:\\Work", 'd'},
      {L"\\\\?\\E:\\Work", 'e'},
      // A network current directory has no drive: the first character.
      {L"\\\\Server\\Share", '\\'},
  };
  for (const auto& [directory, drive] : kCases) {
    SCOPED_TRACE(testing::Message() << "directory: " << directory);
    Script({directory});
    EXPECT_EQ(LowerCaseCurrentDirectory(), AsciiLower(directory));
    EXPECT_EQ(CurrentDriveLetter(), drive);
  }
}

TEST_F(ScriptedDirectoryTest, ReadsALongDirectoryThroughAnExactBuffer) {
  const std::wstring directory = DirectoryOfLength(260);
  Script({directory});
  EXPECT_EQ(LowerCaseCurrentDirectory(), AsciiLower(directory));
  EXPECT_EQ(scripted_call, 2u);
}

TEST_F(ScriptedDirectoryTest, ReadsNothingUnwrittenWhenTheDirectoryGrows) {
  // The second call still reports a size: its buffer holds nothing, and the
  // text comes only from a call that filled it.
  const std::wstring grown = DirectoryOfLength(400);
  Script({DirectoryOfLength(300), grown});
  EXPECT_EQ(LowerCaseCurrentDirectory(), AsciiLower(grown));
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

TEST(CollapseWindowsPathTest, ResolvesDotsAndJoinsWithBackslashes) {
  const std::pair<const wchar_t*, const wchar_t*> kCases[] = {
      {L"", L""},
      {L"C:", L"C:\\"},
      {L"C:\\..", L"C:\\"},
      {L"C:/a/../..", L"C:\\"},
      {L"c:\\A\\.\\B\\", L"c:\\A\\B"},
      {L"\\\\a\\\\b\\\\", L"a\\b"},
      {L"\\\\?\\C:\\A\\..\\B", L"C:\\B"},
      {L"\\??\\x", L"x"},
      // Only a first segment is a drive.
      {L"a/C:/b", L"a\\C:\\b"},
      {L"./C:", L"C:"},
      // Leading ".." that cannot be resolved stay in front.
      {L"../../a", L"..\\..\\a"},
      {L"a/../../b", L"..\\b"},
      {L"../a/../b", L"..\\b"},
      // Only "." segments give "."; segments that cancel out give nothing.
      {L"./.", L"."},
      {L"./../x", L"..\\x"},
      {L"././a/..", L""},
      {L"ab/c:d/..", L"ab"},
  };
  for (const auto& [input, expected] : kCases) {
    EXPECT_EQ(CollapseWindowsPath(input), expected) << "input: " << input;
  }
}

TEST(PathIsAbsoluteTest, SeparatorOrDriveRoot) {
  const std::pair<const wchar_t*, bool> kCases[] = {
      {L"/usr/bin/bash", true}, {L"\\x", true},        {L"C:\\", true},
      {L"c:/x", true},          {L"\u00e9:\\x", true}, {L"C:", false},
      {L"C:foo", false},        {L"foo", false},       {L"", false},
      {L"1:\\x", false},
  };
  for (const auto& [input, expected] : kCases) {
    EXPECT_EQ(PathIsAbsolute(input), expected) << "input: " << input;
  }
}

TEST(DevicePrefixTest, RecognisesTheThreePrefixesOnly) {
  const std::pair<const wchar_t*, bool> kCases[] = {
      {L"\\\\?\\C:\\x", true}, {L"\\\\.\\C:\\x", true},
      {L"\\??\\C:\\x", true},  {L"\\\\?\\", true},
      {L"\\\\?", false},       {L"\\?\\\\x", false},
      {L"\\\\x\\y", false},    {L"//?/C:/x", false},
      {L"C:\\x", false},       {L"", false},
  };
  for (const auto& [input, prefixed] : kCases) {
    SCOPED_TRACE(testing::Message() << "input: " << input);
    EXPECT_EQ(HasDevicePrefix(input), prefixed);
    EXPECT_EQ(SkipDevicePrefix(input), prefixed ? input + 4 : input);
  }
}

TEST(AddLongPathPrefixTest, PrefixesOnlyLongPathsWithoutAPrefix) {
  const std::wstring drive259 = L"C:/" + std::wstring(256, L'a');
  const std::wstring drive260 = drive259 + L"b";
  const std::wstring prefixed300 = L"\\\\.\\C:\\" + std::wstring(293, L'a');
  const std::pair<std::wstring, std::wstring> kCases[] = {
      {drive259, drive259},
      // Separators are left as they are.
      {drive260, L"\\\\?\\" + drive260},
      {prefixed300, prefixed300},
      {L"", L""},
  };
  for (const auto& [input, expected] : kCases) {
    SCOPED_TRACE(testing::Message() << "length " << input.size());
    std::wstring path = input;
    AddLongPathPrefix(&path);
    EXPECT_EQ(path, expected);
  }
}

}  // namespace
}  // namespace kiln::launcher
