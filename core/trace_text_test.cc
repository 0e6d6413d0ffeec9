/*
 * Checks the trace's off switch, the escaping of values and the filling of placeholders against
 * fixed expected results. Two helpers adapt the interfaces for comparison: one returns what was
 * appended to a string, the other turns variadic arguments into a va_list. Tests share no state,
 * so their order does not matter.
 */
#include "core/trace_text.h"

#include <cstdarg>
#include <cstdint>
#include <string>

#include "gtest/gtest.h"

namespace kiln::core {
namespace {

std::wstring Shown(std::wstring_view text) {
  // Starts non-empty so that a version that overwrote its output instead of appending would fail.
  std::wstring out = L"kept:";
  AppendShown(text, &out);
  return out;
}

TEST(TraceSwitchTest, TheWordsForOffInAnyLetterCaseTurnItOff) {
  for (const wchar_t* off : {L"", L"0", L"false", L"FALSE", L"False", L"off",
                             L"OFF", L"Off", L"no", L"NO", L"nO"}) {
    EXPECT_FALSE(TraceSwitchIsOn(off)) << off;
  }
  // Near misses: blanks are not trimmed, and neither a prefix of an off word nor a longer word
  // counts as one.
  for (const wchar_t* on :
       {L"1", L"true", L"yes", L"on", L"2", L"00", L" 0", L"0 ", L"fals",
        L"falsey", L"nope", L"n", L"o", L"of", L"offf"}) {
    EXPECT_TRUE(TraceSwitchIsOn(on)) << on;
  }
}

TEST(AppendShownTest, EscapesControlCharactersAndUnpairedSurrogates) {
  struct Case {
    const char* name;
    // A std::wstring rather than a pointer, because the NUL row needs its explicit length of 3.
    std::wstring text;
    std::wstring shown;  // after "kept:"
  };
  const Case kCases[] = {
      // Kept as it is
      {"empty", L"", L""},
      {"path", L"C:\\tmp\\new x\\t.exe", L"C:\\tmp\\new x\\t.exe"},
      {"quotes and blanks", L" \"a b\" ", L" \"a b\" "},
      {"outside ASCII", L"caf\u00e9 \u4e2d \u00a0", L"caf\u00e9 \u4e2d \u00a0"},
      {"surrogate pair", L"\xD83D\xDE00", L"\xD83D\xDE00"},
      {"last before and first after the C1 range", L"~\u00a0", L"~\u00a0"},
      // Control characters
      {"line feed", L"a\nb", L"a<U+000A>b"},
      {"carriage return and tab", L"\r\t", L"<U+000D><U+0009>"},
      {"NUL", std::wstring(L"a\0b", 3), L"a<U+0000>b"},
      {"unit separator", L"\x1F", L"<U+001F>"},
      {"delete", L"\x7F", L"<U+007F>"},
      {"C1 controls", L"\x80\x9B\x9F", L"<U+0080><U+009B><U+009F>"},
      // Unpaired surrogates cannot be written as UTF-8
      {"lone high surrogate", L"a\xD800", L"a<U+D800>"},
      {"lone low surrogate", L"\xDFFFz", L"<U+DFFF>z"},
      {"high surrogate before a letter", L"\xDBFFx", L"<U+DBFF>x"},
      {"two high surrogates, then a low one", L"\xD800\xD801\xDC00",
       L"<U+D800>\xD801\xDC00"},
      {"reversed pair", L"\xDC00\xD800", L"<U+DC00><U+D800>"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Shown(c.text), L"kept:" + c.shown) << c.name;
  }
}

// The compiler does not check the arguments against the placeholders, so integers must be passed
// as int64_t: a plain int would be read as the wrong type.
std::wstring Line(const char* text, ...) {
  va_list values;
  va_start(values, text);
  std::wstring line = TraceLineText(text, values);
  va_end(values);
  return line;
}

TEST(TraceLineTextTest, PutsEachValueInItsPlaceholder) {
  EXPECT_EQ(Line("no MANIFEST"), L"no MANIFEST");
  EXPECT_EQ(Line("% from $: %", L"C:\\a b", "RUNFILES_DIR", L"is a file"),
            L"C:\\a b from RUNFILES_DIR: is a file");
  EXPECT_EQ(Line("# bytes at offset #", int64_t{115}, int64_t{69632}),
            L"115 bytes at offset 69632");
  // INT64_MIN has no positive counterpart in int64_t, so negating it before printing would
  // overflow.
  EXPECT_EQ(Line("#,#,#", int64_t{0}, INT64_MAX, INT64_MIN),
            L"0,9223372036854775807,-9223372036854775808");
  // Empty values add nothing, which leaves only "-1".
  EXPECT_EQ(Line("$%#", "", L"", int64_t{-1}), L"-1");
  // Wide values are shown; placeholders in values are text.
  EXPECT_EQ(Line("set %", L"a\nb\xD800"), L"set a<U+000A>b<U+D800>");
  EXPECT_EQ(Line("% $ #", L"%$#", "%$#", int64_t{7}), L"%$# %$# 7");
}

}  // namespace
}  // namespace kiln::core
