#include "core/windows_path.h"

#include <cwctype>
#include <string>

#include "gtest/gtest.h"

namespace kiln::core {
namespace {

// The current directory and drive that the conversions are given.
constexpr wchar_t kDirectory[] = L"D:\\Work\\Proj";
constexpr wchar_t kDrive = L'd';

struct ConversionCase {
  const wchar_t* input;
  const wchar_t* windows;   // ConvertToWindowsPath
  const wchar_t* absolute;  // ConvertToAbsoluteWindowsPath
};

TEST(ConvertToWindowsPathTest, ConvertsAcceptedPaths) {
  const ConversionCase kCases[] = {
      {L"", L"", L""},
      // The null device, however it is spelled.
      {L"/dev/null", L"NUL", L"NUL"},
      {L"nul", L"NUL", L"NUL"},
      {L"NUL", L"NUL", L"NUL"},
      {L"Nul", L"NUL", L"NUL"},
      {L"nul.txt", L"nul.txt", L"\\\\?\\D:\\Work\\Proj\\nul.txt"},
      // Drive paths keep their letter case.
      {L"C:/Foo/./Bar/../baz", L"C:\\Foo\\baz", L"\\\\?\\C:\\Foo\\baz"},
      {L"c:\\foo\\", L"c:\\foo", L"\\\\?\\c:\\foo"},
      {L"C:\\", L"C:\\", L"\\\\?\\C:\\"},
      {L"C:\\..\\x", L"C:\\x", L"\\\\?\\C:\\x"},
      {L"x:\\a\\..\\..\\b", L"x:\\b", L"\\\\?\\x:\\b"},
      // Relative to the root of the current drive.
      {L"\\", L"d:\\", L"\\\\?\\d:\\"},
      {L"\\Temp\\A", L"d:\\Temp\\A", L"\\\\?\\d:\\Temp\\A"},
      // Device prefixes: kept as they are, or replaced by the long-path one.
      {L"\\\\?\\C:\\A\\..\\B", L"\\\\?\\C:\\A\\..\\B", L"\\\\?\\C:\\B"},
      {L"\\\\.\\C:\\x", L"\\\\.\\C:\\x", L"\\\\?\\C:\\x"},
      {L"\\??\\C:\\x", L"\\??\\C:\\x", L"\\\\?\\C:\\x"},
      // Relative paths: collapsed, then put under the current directory,
      // which is taken as given.
      {L"foo", L"foo", L"\\\\?\\D:\\Work\\Proj\\foo"},
      {L"foo/..", L"", L"\\\\?\\D:\\Work\\Proj"},
      {L"foo/../..", L"..", L"\\\\?\\D:\\Work"},
      {L"..", L"..", L"\\\\?\\D:\\Work"},
      {L"./a", L"a", L"\\\\?\\D:\\Work\\Proj\\a"},
      {L".", L".", L"\\\\?\\D:\\Work\\Proj"},
      {L"../x", L"..\\x", L"\\\\?\\D:\\Work\\x"},
      {L"a/./b", L"a\\b", L"\\\\?\\D:\\Work\\Proj\\a\\b"},
      {L"a//b", L"a\\b", L"\\\\?\\D:\\Work\\Proj\\a\\b"},
      {L"a/b/", L"a\\b", L"\\\\?\\D:\\Work\\Proj\\a\\b"},
      {L"Foo/Bar.TXT", L"Foo\\Bar.TXT", L"\\\\?\\D:\\Work\\Proj\\Foo\\Bar.TXT"},
      // Relative as given, although the collapse begins with a drive.
      {L"./C:/x", L"C:\\x", L"\\\\?\\D:\\Work\\Proj\\C:\\x"},
      {L"a/../C:", L"C:", L"\\\\?\\D:\\Work\\Proj\\C:"},
      // Behind a device prefix nothing is relative: no "." or ".." is left.
      {L"\\\\.\\.\\", L"\\\\.\\.\\", L"\\\\?\\"},
      {L"\\\\?\\..\\x", L"\\\\?\\..\\x", L"\\\\?\\x"},
      {L"\\\\.\\\\\\.\\T:", L"\\\\.\\\\\\.\\T:", L"\\\\?\\T:\\"},
  };
  for (const ConversionCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "input: \"" << c.input << "\"");
    std::wstring windows = L"not set";
    std::string reason = "not set";
    EXPECT_TRUE(ConvertToWindowsPath(c.input, kDrive, &windows, &reason));
    EXPECT_EQ(windows, c.windows);
    std::wstring absolute = L"not set";
    EXPECT_TRUE(
        ConvertToAbsoluteWindowsPath(c.input, kDirectory, &absolute, &reason));
    EXPECT_EQ(absolute, c.absolute);
    EXPECT_EQ(reason, "not set");
  }
}

TEST(ConvertToWindowsPathTest, RootedPathTakesTheDriveOfTheDirectory) {
  const std::pair<const wchar_t*, const wchar_t*> kCases[] = {
      {L"E:\\Work", L"\\\\?\\e:\\Temp"},
      {L"\\\\?\\F:\\Work", L"\\\\?\\f:\\Temp"},
  };
  for (const auto& [directory, expected] : kCases) {
    SCOPED_TRACE(testing::Message() << "directory: " << directory);
    std::wstring absolute;
    EXPECT_TRUE(ConvertToAbsoluteWindowsPath(L"\\Temp", directory, &absolute));
    EXPECT_EQ(absolute, expected);
  }
}

TEST(ConvertToAbsoluteWindowsPathTest, RelativePathUnderANetworkDirectory) {
  const struct {
    const wchar_t* directory;
    const wchar_t* input;
    const wchar_t* absolute;
  } kCases[] = {
      {L"\\\\server\\share\\dir", L"foo",
       L"\\\\?\\UNC\\server\\share\\dir\\foo"},
      {L"\\\\Server\\Share\\Dir", L"A/./b/",
       L"\\\\?\\UNC\\Server\\Share\\Dir\\A\\b"},
      {L"\\\\server\\share\\dir", L".", L"\\\\?\\UNC\\server\\share\\dir"},
      {L"\\\\server\\share\\dir", L"..\\x", L"\\\\?\\UNC\\server\\share\\x"},
      {L"\\\\server\\share\\", L"foo", L"\\\\?\\UNC\\server\\share\\foo"},
      // A share has no parent: ".." stops at it, as at a drive root.
      {L"\\\\server\\share\\dir", L"..\\..\\..\\x",
       L"\\\\?\\UNC\\server\\share\\x"},
      {L"\\\\server\\share", L"..", L"\\\\?\\UNC\\server\\share"},
      {L"\\\\?\\UNC\\server\\share\\dir", L"../../..",
       L"\\\\?\\UNC\\server\\share"},
      // The launcher lower-cases the current directory, so the long form
      // arrives as "unc": the share stays the root in any case.
      {L"\\\\?\\unc\\server\\share\\dir", L"..\\..\\..",
       L"\\\\?\\unc\\server\\share"},
      {L"\\\\?\\Unc\\server\\share", L"..\\x", L"\\\\?\\Unc\\server\\share\\x"},
      // Already in the long-path form of network paths: kept as it is (the
      // system matches "UNC" in any case).
      {L"\\\\?\\UNC\\server\\share\\dir", L"foo",
       L"\\\\?\\UNC\\server\\share\\dir\\foo"},
      {L"\\\\?\\unc\\server\\share", L"foo", L"\\\\?\\unc\\server\\share\\foo"},
      // Absolute paths do not depend on the directory.
      {L"\\\\server\\share\\dir", L"C:/x", L"\\\\?\\C:\\x"},
      // A drive directory behind a device prefix is no network directory.
      {L"\\\\?\\C:\\Work", L"foo", L"\\\\?\\C:\\Work\\foo"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "directory: " << c.directory << ", input: " << c.input);
    std::wstring absolute;
    EXPECT_TRUE(ConvertToAbsoluteWindowsPath(c.input, c.directory, &absolute));
    EXPECT_EQ(absolute, c.absolute);
  }
}

struct RejectedCase {
  const wchar_t* input;
  const char* reason;
};

TEST(ConvertToWindowsPathTest,
     RejectsPathsWithTheirReasonAndLeavesResultAlone) {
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
    EXPECT_FALSE(ConvertToWindowsPath(c.input, kDrive, &result, &reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(result, L"untouched");
    reason.clear();
    EXPECT_FALSE(
        ConvertToAbsoluteWindowsPath(c.input, kDirectory, &result, &reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(result, L"untouched");
    // Without a reason argument only the result says it failed.
    EXPECT_FALSE(ConvertToWindowsPath(c.input, kDrive, &result));
    EXPECT_FALSE(ConvertToAbsoluteWindowsPath(c.input, kDirectory, &result));
    EXPECT_EQ(result, L"untouched");
  }
}

// What each kind of path reads of the current drive and directory. The
// conversions must agree: given another drive or directory, a result changes
// exactly when the path needs it.
TEST(NeedsCurrentDirectoryTest, NamesWhatTheConversionReads) {
  const struct {
    const wchar_t* input;
    bool drive;      // NeedsCurrentDrive
    bool directory;  // NeedsCurrentDirectory
  } kCases[] = {
      {L"", false, false},
      {L"nul", false, false},
      {L"/dev/null", false, false},
      {L"C:\\Foo\\..\\x", false, false},
      {L"c:/x", false, false},
      {L"\\\\?\\C:\\x", false, false},
      {L"\\\\.\\C:\\x", false, false},
      {L"\\??\\C:\\x", false, false},
      // Refused before anything is read.
      {L"//server/share", false, false},
      {L"\\/server", false, false},
      {L"C:foo", false, false},
      {L"/usr/bin/bash", false, false},
      // Rooted on the current drive.
      {L"\\", true, true},
      {L"\\Temp\\A", true, true},
      // Relative.
      {L"foo", false, true},
      {L".", false, true},
      {L"..\\x", false, true},
      {L"nul.txt", false, true},
  };
  constexpr wchar_t kOtherDirectory[] = L"Q:\\Other";
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "input: \"" << c.input << "\"");
    EXPECT_EQ(NeedsCurrentDrive(c.input), c.drive);
    EXPECT_EQ(NeedsCurrentDirectory(c.input), c.directory);
    std::wstring on_drive = L"failed", on_other_drive = L"failed";
    ConvertToWindowsPath(c.input, kDrive, &on_drive);
    ConvertToWindowsPath(c.input, L'q', &on_other_drive);
    EXPECT_EQ(on_drive != on_other_drive, c.drive);
    std::wstring in_directory = L"failed", in_other_directory = L"failed";
    ConvertToAbsoluteWindowsPath(c.input, kDirectory, &in_directory);
    ConvertToAbsoluteWindowsPath(c.input, kOtherDirectory, &in_other_directory);
    EXPECT_EQ(in_directory != in_other_directory, c.directory);
  }
}

TEST(DriveLetterOfTest, TakesTheDriveFromBehindADevicePrefix) {
  const std::pair<const wchar_t*, wchar_t> kCases[] = {
      {L"D:\\Work", L'd'},
      {L"d:\\work", L'd'},
      {L"\\\\?\\E:\\Work", L'e'},
      // Only ASCII letters are lower-cased; no letter is cut to a byte.
      {L"\u0100:\\Work", L'\u0100'},
      {L"\u00C9:\\Work", L'\u00C9'},
      // A network directory has no drive: the first character.
      {L"\\\\Server\\Share", L'\\'},
  };
  for (const auto& [directory, drive] : kCases) {
    EXPECT_EQ(DriveLetterOf(directory), drive) << "directory: " << directory;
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
      // Behind a device prefix nothing is relative: leading dots go, and a
      // drive that then leads is a drive.
      {L"\\\\?\\..\\x", L"x"},
      {L"\\??\\.", L""},
      {L"\\\\.\\.\\..\\a\\..\\..", L""},
      {L"\\\\?\\.\\T:", L"T:\\"},
      {L"\\\\?\\x\\..\\C:\\..", L"C:\\"},
  };
  for (const auto& [input, expected] : kCases) {
    EXPECT_EQ(CollapseWindowsPath(input), expected) << "input: " << input;
  }
}

TEST(PathIsAbsoluteTest, SeparatorOrDriveRoot) {
  const std::pair<const wchar_t*, bool> kCases[] = {
      {L"/usr/bin/bash", true}, {L"\\x", true}, {L"C:\\", true},
      {L"c:/x", true},          {L"C:", false}, {L"C:foo", false},
      {L"foo", false},          {L"", false},   {L"1:\\x", false},
  };
  for (const auto& [input, expected] : kCases) {
    EXPECT_EQ(PathIsAbsolute(input), expected) << "input: " << input;
  }
}

TEST(PathIsAbsoluteTest, DriveIsAnyLetterOfTheCRuntime) {
  if (!std::iswalpha(L'\u00e9')) {
    GTEST_SKIP() << "this C runtime's locale calls U+00E9 no letter";
  }
  EXPECT_TRUE(PathIsAbsolute(L"\u00e9:\\x"));
}

TEST(ConvertToAbsoluteWindowsPathTest, RootedPathKeepsADriveOutsideAscii) {
  if (!std::iswalpha(L'\u0100')) {
    GTEST_SKIP() << "this C runtime's locale calls U+0100 no letter";
  }
  std::wstring absolute;
  EXPECT_TRUE(
      ConvertToAbsoluteWindowsPath(L"\\Temp", L"\u0100:\\Work", &absolute));
  EXPECT_EQ(absolute, L"\\\\?\\\u0100:\\Temp");
}

// A drive that the C runtime calls a letter is a drive to the collapse too:
// the path stays absolute and needs no current directory.
TEST(ConvertToAbsoluteWindowsPathTest, DriveOutsideAsciiCollapsesAsADrive) {
  if (!std::iswalpha(L'\u00e9')) {
    GTEST_SKIP() << "this C runtime's locale calls U+00E9 no letter";
  }
  const std::pair<const wchar_t*, const wchar_t*> kCases[] = {
      {L"\u00e9:/", L"\\\\?\\\u00e9:\\"},
      {L"\u00e9:/..\\..", L"\\\\?\\\u00e9:\\"},
      {L"\u00e9:\\a\\..\\b", L"\\\\?\\\u00e9:\\b"},
  };
  for (const auto& [input, expected] : kCases) {
    SCOPED_TRACE(testing::Message() << "input: " << input);
    EXPECT_FALSE(NeedsCurrentDirectory(input));
    std::wstring absolute;
    EXPECT_TRUE(ConvertToAbsoluteWindowsPath(input, kDirectory, &absolute));
    EXPECT_EQ(absolute, expected);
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

TEST(WithoutLongPathPrefixTest, GivesThePathAsItIsWritten) {
  const std::pair<const wchar_t*, const wchar_t*> kCases[] = {
      {L"\\\\?\\C:\\a\\b.exe", L"C:\\a\\b.exe"},
      {L"\\\\?\\UNC\\srv\\share\\b.exe", L"\\\\srv\\share\\b.exe"},
      {L"C:\\a", L"C:\\a"},
      {L"\\\\srv\\share", L"\\\\srv\\share"},
      {L"", L""},
  };
  for (const auto& [path, written] : kCases) {
    EXPECT_EQ(WithoutLongPathPrefix(path), written) << path;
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
}  // namespace kiln::core
