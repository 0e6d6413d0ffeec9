#include "core/utf8.h"

#include <optional>
#include <string>

#include "gtest/gtest.h"

namespace kiln::core {
namespace {

using namespace std::string_literals;

// One row per kind of sequence: its bytes, the length of the sequence at the
// start (0: ill-formed) and, for well-formed text without NUL, its UTF-16
// code units.
struct Utf8Case {
  std::string bytes;
  size_t first_length;
  bool valid;
  std::optional<std::wstring> decoded;
};

TEST(Utf8Test, ValidatesAndDecodesEachKindOfSequence) {
  const Utf8Case kCases[] = {
      {"a", 1, true, L"a"},
      {"\x7F", 1, true, L"\x7F"},
      {"\0"s, 1, true, std::nullopt},  // well-formed, but decoding stops there
      {"ab\0c"s, 1, true, std::nullopt},
      {"\xC2\x80", 2, true, L"\x80"},
      {"\xDF\xBF", 2, true, L"\x7FF"},
      {"\xE0\xA0\x80", 3, true, L"\x800"},
      {"\xED\x9F\xBF", 3, true, L"\xD7FF"},
      {"\xEE\x80\x80", 3, true, L"\xE000"},
      {"\xEF\xBF\xBF", 3, true, L"\xFFFF"},
      {"\xF0\x90\x80\x80", 4, true, L"\xD800\xDC00"},
      {"\xF4\x8F\xBF\xBF", 4, true, L"\xDBFF\xDFFF"},
      {"caf\xC3\xA9 \xE2\x82\xAC", 1, true, L"caf\xE9 \x20AC"},
      // Overlong forms.
      {"\xC0\x80", 0, false, std::nullopt},
      {"\xC1\xBF", 0, false, std::nullopt},
      {"\xE0\x9F\xBF", 0, false, std::nullopt},
      {"\xF0\x8F\xBF\xBF", 0, false, std::nullopt},
      // Surrogates and what lies past U+10FFFF.
      {"\xED\xA0\x80", 0, false, std::nullopt},
      {"\xED\xBF\xBF", 0, false, std::nullopt},
      {"\xF4\x90\x80\x80", 0, false, std::nullopt},
      {"\xF5\x80\x80\x80", 0, false, std::nullopt},
      // Stray, missing and cut-short continuation bytes.
      {"\x80", 0, false, std::nullopt},
      {"\xBF", 0, false, std::nullopt},
      {"\xC3(", 0, false, std::nullopt},
      {"\xE2\x82", 0, false, std::nullopt},
      {"\xF0\x9F\x98", 0, false, std::nullopt},
      {"\xFF", 0, false, std::nullopt},
      {"ok\xC3", 1, false, std::nullopt},
      // After a long run of ASCII, what follows is still checked.
      {"0123456789abcdef\xC3\xA9", 1, true, L"0123456789abcdef\xE9"},
      {"0123456789abcdef\xC3", 1, false, std::nullopt},
      {"01234567\0abcdef"s, 1, true, std::nullopt},
  };
  for (const Utf8Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(Utf8SequenceLength(c.bytes), c.first_length);
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
    EXPECT_EQ(DecodeUtf8(c.bytes), c.decoded);
  }
}

TEST(Utf8Test, EmptyTextIsValid) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_EQ(DecodeUtf8(""), std::wstring());
}

TEST(Utf8Test, EncodesUtf16AndRoundTripsThroughDecoding) {
  const std::pair<std::wstring, std::string> kCases[] = {
      {L"", ""},
      {L"a/b", "a/b"},
      {L"\x80\x7FF", "\xC2\x80\xDF\xBF"},
      {L"\x800\xFFFF", "\xE0\xA0\x80\xEF\xBF\xBF"},
      {L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      // The lowest low surrogate, DC00: U+10000 and U+1F400.
      {L"\xD800\xDC00", "\xF0\x90\x80\x80"},
      {L"\xD83D\xDC00", "\xF0\x9F\x90\x80"},
      {L"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [text, bytes] : kCases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    std::string encoded = "kept:";
    AppendUtf8(text, &encoded);
    EXPECT_EQ(encoded, "kept:" + bytes);
    EXPECT_LE(bytes.size(), Utf8Capacity(text.size()));
    EXPECT_EQ(DecodeUtf8(bytes), text);
  }
}

TEST(Utf8Test, LoneSurrogatesEncodeToBytesThatNoValidTextHas) {
  const std::pair<std::wstring, std::string> kCases[] = {
      {L"\xD800", "\xED\xA0\x80"},
      {L"a\xDC00", "a\xED\xB0\x80"},
      {L"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},  // the wrong order
      {L"\xD800x", "\xED\xA0\x80x"},
  };
  for (const auto& [text, bytes] : kCases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    std::string encoded(Utf8Capacity(text.size()), '\0');
    encoded.resize(EncodeUtf8(text, encoded.data()));
    EXPECT_EQ(encoded, bytes);
    EXPECT_FALSE(IsValidUtf8(encoded));
  }
}

}  // namespace
}  // namespace kiln::core
