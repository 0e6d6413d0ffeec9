/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions against one table of pairs,
 * then how many system calls they take and how they fail. For the last two, a patch puts a
 * function of this file in place of the system's conversion: one that counts and forwards, or one
 * that refuses. The counting functions share one counter and forward through a stored pointer, so
 * a test patches, stores the original, zeroes the counter and only then converts.
 */
#include "util/encoding.h"

#include <string>

#include "gtest/gtest.h"
#include "tests/support/iat_patch.h"
#include "tests/support/stderr_bytes.h"
#include "util/win32.h"

namespace kiln::util {
namespace {

using ::kiln::test::ScopedIatPatch;
using ::testing::ExitedWithCode;

struct EncodingCase {
  const char* name;
  std::string utf8;
  std::wstring wide;
};

// Both directions use these rows, so each must be well-formed: a replaced byte would not come back
// as it was. The "e" of the Latin row has a literal of its own because a hex escape takes in all
// hex digits that follow it, and this would be one of them.
const EncodingCase kWellFormed[] = {
    {"empty", "", L""},
    {"ASCII", "C:\\work\\a b.txt", L"C:\\work\\a b.txt"},
    {"Latin",
     "gr\xC3\xBC\xC3\x9F"
     "e",
     L"gr\u00FC\u00DFe"},
    {"CJK", "\xE6\x97\xA5\xE6\x9C\xAC", L"\u65E5\u672C"},
    {"surrogate pair", "x\xF0\x9F\x98\x80y", L"x\U0001F600y"},
};

TEST(Utf8ToWideTest, ConvertsWellFormedText) {
  for (const EncodingCase& c : kWellFormed) {
    SCOPED_TRACE(c.name);
    // No row expects this text, so even the empty row shows that the result was assigned.
    std::wstring wide = L"not set";
    EXPECT_TRUE(Utf8ToWide(c.utf8, &wide));
    EXPECT_EQ(wide, c.wide);
    EXPECT_EQ(CstringToWstring(c.utf8), c.wide);
  }
}

TEST(Utf8ToWideTest, EndsAtTheFirstNulAndReplacesIllFormedBytes) {
  std::wstring wide;
  // The explicit length carries the NUL and the "cd" into the string; built from the literal
  // alone, it would already end at "ab".
  EXPECT_TRUE(Utf8ToWide(std::string("ab\0cd", 5), &wide));
  EXPECT_EQ(wide, L"ab");
  EXPECT_TRUE(
      Utf8ToWide("a\xFF"
                 "b",
                 &wide));
  EXPECT_EQ(wide, L"a\uFFFDb");
  // A sequence cut short by the end of the text: Wine's conversion then
  // leaves out the terminating NUL, and nothing past what it wrote counts.
  EXPECT_TRUE(Utf8ToWide("a\xF0\x9F", &wide));
  EXPECT_EQ(wide, L"a\uFFFD");
}

TEST(WideToUtf8Test, ConvertsWellFormedText) {
  for (const EncodingCase& c : kWellFormed) {
    SCOPED_TRACE(c.name);
    std::string utf8 = "not set";
    EXPECT_TRUE(WideToUtf8(c.wide, &utf8));
    EXPECT_EQ(utf8, c.utf8);
  }
}

// Counts the calls of one conversion and forwards them to the system.
int conversion_calls = 0;
// Must be set before the first counted call. The forwarding goes through this pointer because a
// call by name would use the patched import and come back to the counting function.
decltype(&MultiByteToWideChar) real_multi_byte_to_wide_char = nullptr;
decltype(&WideCharToMultiByte) real_wide_char_to_multi_byte = nullptr;

int WINAPI CountedMultiByteToWideChar(UINT code_page, DWORD flags, LPCCH text,
                                      int length, LPWSTR buffer, int size) {
  ++conversion_calls;
  return real_multi_byte_to_wide_char(code_page, flags, text, length, buffer,
                                      size);
}

int WINAPI CountedWideCharToMultiByte(UINT code_page, DWORD flags, LPCWCH text,
                                      int length, LPSTR buffer, int size,
                                      LPCCH default_char, LPBOOL used_default) {
  ++conversion_calls;
  return real_wide_char_to_multi_byte(code_page, flags, text, length, buffer,
                                      size, default_char, used_default);
}

TEST(TwoPassTest, Utf8ToWideNeedsOnePassBeyondAscii) {
  ScopedIatPatch patch("kernel32.dll", "MultiByteToWideChar",
                       &CountedMultiByteToWideChar);
  real_multi_byte_to_wide_char = patch.original();
  conversion_calls = 0;
  std::wstring wide;
  // These 11 bytes get a buffer of 12 units, and the result needs only 6: two characters, a space,
  // a surrogate pair and the NUL.
  EXPECT_TRUE(Utf8ToWide("\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", &wide));
  EXPECT_EQ(wide, L"\u65E5\u672C \U0001F600");
  EXPECT_EQ(conversion_calls, 1);
}

TEST(TwoPassTest, WideToUtf8BeyondAsciiTakesTheSecondPass) {
  ScopedIatPatch patch("kernel32.dll", "WideCharToMultiByte",
                       &CountedWideCharToMultiByte);
  real_wide_char_to_multi_byte = patch.original();
  // Every character needs three bytes: the first buffer holds a third.
  std::wstring wide;
  std::string expected;
  // 5000 units give a first buffer of 5001 bytes, while the text needs 15001 with its NUL; the
  // size query has to supply that number.
  for (int i = 0; i < 5000; ++i) {
    wide += L"\u65E5";
    expected += "\xE6\x97\xA5";
  }
  conversion_calls = 0;
  std::string utf8;
  EXPECT_TRUE(WideToUtf8(wide, &utf8));
  EXPECT_EQ(utf8, expected);
  // The first pass, the size query and the second pass.
  EXPECT_EQ(conversion_calls, 3);

  conversion_calls = 0;
  // The tightest fit: 11 characters and the NUL fill the 12 bytes of the first buffer exactly, so
  // no second pass may follow.
  EXPECT_TRUE(WideToUtf8(L"plain ASCII", &utf8));
  EXPECT_EQ(utf8, "plain ASCII");
  EXPECT_EQ(conversion_calls, 1);
}

// Conversions that the system refuses, with the code it gives.
int WINAPI RefusedMultiByteToWideChar(UINT, DWORD, LPCCH, int, LPWSTR, int) {
  // Any code but ERROR_INSUFFICIENT_BUFFER ends the conversion after the first pass, without a
  // size query.
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

int WINAPI RefusedWideCharToMultiByte(UINT, DWORD, LPCWCH, int, LPSTR, int,
                                      LPCCH, LPBOOL) {
  SetLastError(ERROR_NO_UNICODE_TRANSLATION);
  return 0;
}

TEST(ConversionFailureTest, ReportsTheCodeAndLeavesTheResultAlone) {
  {
    ScopedIatPatch patch("kernel32.dll", "MultiByteToWideChar",
                         &RefusedMultiByteToWideChar);
    std::wstring wide = L"untouched";
    uint32_t error = 0;
    EXPECT_FALSE(Utf8ToWide("abc", &wide, &error));
    EXPECT_EQ(error, ERROR_INVALID_PARAMETER);
    // Without an error pointer the failure must still be reported, and nothing written through the
    // null default. The check below covers the result after both calls.
    EXPECT_FALSE(Utf8ToWide("abc", &wide));
    EXPECT_EQ(wide, L"untouched");
  }
  {
    ScopedIatPatch patch("kernel32.dll", "WideCharToMultiByte",
                         &RefusedWideCharToMultiByte);
    std::string utf8 = "untouched";
    uint32_t error = 0;
    EXPECT_FALSE(WideToUtf8(L"abc", &utf8, &error));
    EXPECT_EQ(error, ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_FALSE(WideToUtf8(L"abc", &utf8));
    EXPECT_EQ(utf8, "untouched");
  }
}

// The input is well-formed, and even ill-formed bytes would be replaced, so it takes the refusing
// function to reach this exit. ERROR_INVALID_PARAMETER is 87, or 0x57; the input is expected back
// byte for byte, and the line's \n as \r\n.
TEST(ConversionFailureTest, CstringToWstringEndsWithItsOwnLine) {
  KILN_EXPECT_EXIT_BYTES(
      {
        ScopedIatPatch patch("kernel32.dll", "MultiByteToWideChar",
                             &RefusedMultiByteToWideChar);
        CstringToWstring("bin/tool \xC3\xA9");
      },
      ExitedWithCode(37),
      "CstringToWstring: failed with error 87 (0x00000057), invalid input "
      "\"bin/tool \xC3\xA9\"\r\n");
}

}  // namespace
}  // namespace kiln::util
