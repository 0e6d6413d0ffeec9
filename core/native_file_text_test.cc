/*
 * Runs tables of paths through the two path functions and compares whole messages for the third.
 * Backslashes are doubled in the literals, so L"\\\\?\\" is the four-character prefix `\\?\`.
 */
#include "core/native_file_text.h"

#include <string>
#include <utility>

#include "gtest/gtest.h"

namespace kiln::core {
namespace {

TEST(EnsureDevicePrefixTest, PrefixesAllButEmptyNulAndPrefixedPaths) {
  // Input and expected result. The path is not checked or cleaned up: `relative` gets the prefix
  // too, and `\x` keeps its own backslash after it.
  const std::pair<const wchar_t*, const wchar_t*> kCases[] = {
      {L"", L""},
      {L"nul", L"nul"},
      {L"NUL", L"NUL"},
      {L"Nulls\\x", L"Nulls\\x"},
      {L"\\\\?\\C:\\x", L"\\\\?\\C:\\x"},
      {L"\\??\\C:\\x", L"\\??\\C:\\x"},
      {L"\\\\.\\C:\\x", L"\\\\.\\C:\\x"},
      {L"C:\\x", L"\\\\?\\C:\\x"},
      {L"\\x", L"\\\\?\\\\x"},
      {L"relative", L"\\\\?\\relative"},
  };
  for (const auto& [input, expected] : kCases) {
    // The result is a std::wstring, so this compares characters and not the two pointers.
    EXPECT_EQ(EnsureDevicePrefix(input), expected) << "input: " << input;
  }
}

TEST(IsNormalizedAbsolutePathTest, DrivePathsWithoutDotSegments) {
  // `\\.\C:\a` is refused although EnsureDevicePrefix takes `\\.\` for a device prefix: the prefix
  // itself contains `\.\`. `\\?\1:\a` shows that the drive letter is also checked behind a prefix.
  const std::pair<const wchar_t*, bool> kCases[] = {
      {L"C:\\", true},
      {L"C:\\a\\b", true},
      {L"\\\\?\\C:\\a", true},
      {L"\\??\\C:\\a", true},
      {L"z:\\a.b\\..c\\.d", true},
      // Names beginning with "nul" pass whatever follows.
      {L"NUL", true},
      {L"nul", true},
      {L"Nulls\\x", true},
      {L"nul/x", true},
      // Only the first "\." and "\.." count for the check at the end.
      {L"C:\\.git\\.", true},
      {L"C:\\..git\\..", true},
      {L"", false},
      {L"\\\\.\\C:\\a", false},
      {L"C:/a", false},
      {L"C:\\a/b", false},
      {L"C:a", false},
      {L"C:", false},
      {L"\\a", false},
      {L"a\\b", false},
      {L"1:\\a", false},
      {L"\\\\?\\1:\\a", false},
      {L"\\\\?\\C:", false},
      {L"C:\\a\\.\\b", false},
      {L"C:\\a\\..\\b", false},
      {L"C:\\a\\.", false},
      {L"C:\\a\\..", false},
  };
  for (const auto& [input, expected] : kCases) {
    EXPECT_EQ(IsNormalizedAbsolutePath(input), expected) << "input: " << input;
  }
}

TEST(ComposeErrorMessageTest, SourceLineFunctionArgumentMessage) {
  EXPECT_EQ(
      ComposeErrorMessage(L"src/main/native/windows/file", 42, L"GetLongPath",
                          L"C:foo", L"expected an absolute Windows path"),
      L"ERROR: src/main/native/windows/file(42): GetLongPath(C:foo): "
      L"expected an absolute Windows path");
  // An empty argument and message leave the punctuation in place, down to the final blank, and a
  // negative line number keeps its sign.
  EXPECT_EQ(ComposeErrorMessage(L"f", -1, L"Fn", L"", L""),
            L"ERROR: f(-1): Fn(): ");
}

}  // namespace
}  // namespace kiln::core
