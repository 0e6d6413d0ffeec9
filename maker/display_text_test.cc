#include "maker/display_text.h"

#include <string>

#include "gtest/gtest.h"

namespace kiln::maker {
namespace {

using namespace std::string_literals;

struct TextCase {
  std::string text;
  std::string shown;
};

TEST(DisplayTextTest, PlainWhenItReadsUnambiguouslyElseQuoted) {
  const TextCase kCases[] = {
      // Shown as it is.
      {"", ""},
      {"pkg.Main", "pkg.Main"},
      {"a b", "a b"},
      {"C:\\tools\\bash.exe", "C:\\tools\\bash.exe"},
      {"say \"hi\"", "say \"hi\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      // Quoted: what would not read back the same.
      {"\"q", "\"\\\"q\""},
      {" a", "\" a\""},
      {"a ", "\"a \""},
      {" ", "\" \""},
      // Quoted: control bytes.
      {"tab\there", "\"tab\\there\""},
      {"line\nfeed\r", "\"line\\nfeed\\r\""},
      {"\x01\x1F\x7F", "\"\\x01\\x1f\\x7f\""},
      {"nul\0"s, "\"nul\\x00\""},
      {"back\\slash\n", "\"back\\\\slash\\n\""},
      // Quoted: bytes that are no well-formed UTF-8; the rest is kept.
      {"\xFF", "\"\\xff\""},
      {"\xC3", "\"\\xc3\""},                    // cut short
      {"\xC0\xAF", "\"\\xc0\\xaf\""},           // overlong
      {"\xED\xA0\x80", "\"\\xed\\xa0\\x80\""},  // a surrogate
      {"\xC3\xA9\xFF", "\"\xC3\xA9\\xff\""},
  };
  for (const TextCase& c : kCases) {
    SCOPED_TRACE(QuotedText(c.text));
    EXPECT_EQ(DisplayText(c.text), c.shown);
  }
  EXPECT_EQ(QuotedText(""), "\"\"");
  EXPECT_EQ(QuotedText("pkg.Main"), "\"pkg.Main\"");
}

TEST(DisplayTextTest, ExcerptsCutAtSixtyBytesBetweenCharacters) {
  const std::string x59(59, 'x');
  const TextCase kCases[] = {
      {std::string(60, 'x'), QuotedText(std::string(60, 'x'))},
      {std::string(61, 'x'),
       QuotedText(std::string(60, 'x')) + "... (61 bytes)"},
      // A character that the 60th byte would split goes whole.
      {x59 + "\xC3\xA9" + "x", QuotedText(x59) + "... (62 bytes)"},
      {x59.substr(1) + "\xE2\x82\xAC" + "x",
       QuotedText(x59.substr(1)) + "... (62 bytes)"},
      {x59 + "x\xC3\xA9", QuotedText(x59 + "x") + "... (62 bytes)"},
      // Stray continuation bytes are no character: at most 3 go.
      {std::string(70, '\x80'),
       QuotedText(std::string(57, '\x80')) + "... (70 bytes)"},
  };
  for (const TextCase& c : kCases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(QuotedExcerpt(c.text), c.shown);
  }
}

}  // namespace
}  // namespace kiln::maker
