/*
 * Compares the error texts with a separate lookup of the same code, so that the expectations hold
 * in whatever language the system answers. Codes without a text pin down the two fallback forms,
 * whose wording is fixed.
 */
#include "util/error_text.h"

#include <string>

#include "gtest/gtest.h"
#include "util/win32.h"

namespace kiln::util {
namespace {

// A code in the range reserved for applications, which the system has no
// text for.
constexpr DWORD kCodeWithoutText = 0x2000ABCD;

// The system's text for a code, looked up here without an allocated buffer.
std::string SystemTextOf(DWORD code) {
  char text[512];
  const DWORD count =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0x0400, text, sizeof text, nullptr);
  return std::string(text, count);
}

TEST(LastErrorTextTest, EmptyWhenThereIsNoError) {
  SetLastError(0);
  EXPECT_EQ(LastErrorText(), "");
}

TEST(LastErrorTextTest, CodeAndSystemTextWithItsLineBreak) {
  const std::string system_text = SystemTextOf(ERROR_FILE_NOT_FOUND);
  // Longer than a line break alone, so the comparison below cannot pass on an empty message.
  ASSERT_GT(system_text.size(), 2u);
  // Set after the helper's lookup, which may itself change the last error.
  SetLastError(ERROR_FILE_NOT_FOUND);
  const std::string text = LastErrorText();
  EXPECT_EQ(text, "(error: 2): " + system_text);
  EXPECT_TRUE(text.ends_with("\r\n")) << text;
}

TEST(LastErrorTextTest, HexadecimalFallbackWithTheLookupsOwnError) {
  SetLastError(kCodeWithoutText);
  EXPECT_EQ(LastErrorText(),
            "(error: 0x2000abcd): <FormatMessageA failed: 0x13d>");
}

TEST(ErrorCodeTextTest, TextOfTheGivenCodeNotOfTheLastError) {
  // A different code from the one passed in, so a function that read the last error would give
  // another text.
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(ErrorCodeText(ERROR_FILE_NOT_FOUND),
            "(error: 2): " + SystemTextOf(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(ErrorCodeText(0), "");
}

TEST(SystemErrorTextTest, EmptyForZero) { EXPECT_EQ(SystemErrorText(0), L""); }

TEST(SystemErrorTextTest, SameTextAsTheNarrowLookup) {
  const std::string narrow = SystemTextOf(ERROR_ACCESS_DENIED);
  ASSERT_FALSE(narrow.empty());
  // Widening one char at a time matches the wide text only where the message is ASCII.
  EXPECT_EQ(SystemErrorText(ERROR_ACCESS_DENIED),
            std::wstring(narrow.begin(), narrow.end()));
}

TEST(SystemErrorTextTest, DecimalFallbackWithTheLookupsOwnError) {
  EXPECT_EQ(SystemErrorText(kCodeWithoutText),
            L"Error code 536914893; cannot format message due to error code "
            L"317");
  // The largest code has to print as an unsigned number, not as -1.
  EXPECT_EQ(SystemErrorText(0xFFFFFFFF),
            L"Error code 4294967295; cannot format message due to error code "
            L"317");
}

}  // namespace
}  // namespace kiln::util
