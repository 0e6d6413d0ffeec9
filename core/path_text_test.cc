/*
 * Checks the path functions against tables of input and expected text, one table for each
 * function. The tables lean on the edges: empty text, a suffix without its dot or in the middle,
 * mixed and trailing separators.
 */
#include "core/path_text.h"

#include "gtest/gtest.h"

namespace kiln::core {
namespace {

using Case = std::pair<const wchar_t*, const wchar_t*>;

TEST(WithoutExeSuffixTest, RemovesTheSuffixInAnyCase) {
  // Only the very end counts, dot included: `toolexe` and `tool.exe.runfiles` stay whole, while
  // `.exe` alone leaves nothing.
  const Case kCases[] = {
      {L"tool.exe", L"tool"},
      {L"TOOL.EXE", L"TOOL"},
      {L"C:\\a\\b.Exe", L"C:\\a\\b"},
      {L".exe", L""},
      {L"tool.exe.runfiles", L"tool.exe.runfiles"},
      {L"tool", L"tool"},
      {L"exe", L"exe"},
      {L"toolexe", L"toolexe"},
      {L"", L""},
  };
  for (const auto& [input, expected] : kCases) {
    EXPECT_EQ(WithoutExeSuffix(input), expected) << "input: " << input;
  }
}

TEST(WithExeSuffixTest, AddsALowerCaseSuffixWhenMissing) {
  const Case kCases[] = {
      {L"tool", L"tool.exe"},
      {L"tool.EXE", L"tool.EXE"},
      {L"tool.exe", L"tool.exe"},
      {L"tool.exe.runfiles", L"tool.exe.runfiles.exe"},
      {L"exe", L"exe.exe"},
      {L"", L".exe"},
  };
  for (const auto& [input, expected] : kCases) {
    EXPECT_EQ(WithExeSuffix(input), expected) << "input: " << input;
  }
}

TEST(ParentDirectoryTest, TextBeforeTheLastSeparator) {
  // Whichever separator comes last is the cut: `a\b/c` ends at the slash, `a/b\c` at the
  // backslash. A trailing separator has an empty name after it, so `C:\a\` loses just that
  // separator.
  const Case kCases[] = {
      {L"C:\\a\\b.exe", L"C:\\a"}, {L"C:/a/b", L"C:/a"}, {L"a\\b/c", L"a\\b"},
      {L"a/b\\c", L"a/b"},         {L"b.exe", L"b.exe"}, {L"\\b", L""},
      {L"C:\\a\\", L"C:\\a"},      {L"", L""},
  };
  for (const auto& [input, expected] : kCases) {
    EXPECT_EQ(ParentDirectory(input), expected) << "input: " << input;
  }
}

TEST(DefaultRunfilesPathTest, BesideTheProgramWithItsExeSuffix) {
  // A suffix that is present keeps its letter case.
  const Case kCases[] = {
      {L"C:\\b\\tool.exe", L"C:\\b\\tool.exe.runfiles"},
      {L"C:\\b\\tool", L"C:\\b\\tool.exe.runfiles"},
      {L"tool.EXE", L"tool.EXE.runfiles"},
  };
  for (const auto& [input, expected] : kCases) {
    EXPECT_EQ(DefaultRunfilesPath(input), expected) << "input: " << input;
  }
}

}  // namespace
}  // namespace kiln::core
