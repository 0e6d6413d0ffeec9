/*
 * Tests how AppendFileEntries splits a file into entries and tells UTF-16 from UTF-8. One table
 * pairs file contents with the entry texts and origins they must give, a second holds contents
 * that must be refused as UTF-16, and a last list holds NUL bytes that come close to the UTF-16
 * pattern but must be kept as text.
 */
#include "maker/entries_file.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace kiln::maker {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::pair<std::string, std::string>>;

TEST(EntriesFileTest, EachLineIsAnEntryWithoutItsLineEnd) {
  const struct {
    const char* name;
    std::string bytes;
    Lines entries;  // text and origin
  } kCases[] = {
      {"empty", "", {}},
      {"no line feed at the end", "a=1", {{"a=1", "e.txt:1"}}},
      {"line feed at the end", "a=1\n", {{"a=1", "e.txt:1"}}},
      {"LF and CRLF",
       "a=1\r\nb=2\nc=3\r\n",
       {{"a=1", "e.txt:1"}, {"b=2", "e.txt:2"}, {"c=3", "e.txt:3"}}},
      {"carriage return at the end", "a=1\r", {{"a=1", "e.txt:1"}}},
      {"one carriage return more", "a=1\r\r\n", {{"a=1\r", "e.txt:1"}}},
      {"carriage return inside", "a=1\r2\n", {{"a=1\r2", "e.txt:1"}}},
      {"blank lines are skipped but counted",
       "a=1\n\n \t\r\nb=2\n\r\n",
       {{"a=1", "e.txt:1"}, {"b=2", "e.txt:4"}}},
      {"comments are skipped but counted",
       "# a comment=1\na=1\n#\r\nb=2#not a comment",
       {{"a=1", "e.txt:2"}, {"b=2#not a comment", "e.txt:4"}}},
      {"a hash after a blank begins no comment",
       " #a=1",
       {{" #a=1", "e.txt:1"}}},
      {"a comment after the byte order mark",
       "\xEF\xBB\xBF# c\na=1",
       {{"a=1", "e.txt:2"}}},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "a=1",
       {{"a=1", "e.txt:1"}}},
      {"only the first byte order mark",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "a=1",
       {{"\xEF\xBB\xBF"
         "a=1",
         "e.txt:1"}}},
      {"byte order mark later",
       "a=1\n\xEF\xBB\xBF"
       "b=2",
       {{"a=1", "e.txt:1"},
        {"\xEF\xBB\xBF"
         "b=2",
         "e.txt:2"}}},
      {"NUL and blanks kept", " k = v\0w \n"s, {{" k = v\0w "s, "e.txt:1"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // An entry already there shows that the call appends: it must stay first, which is why the
    // expected entries are compared from index 1.
    std::vector<GivenEntry> entries = {{"x=0", "argument 2"}};
    EXPECT_EQ(AppendFileEntries("e.txt", c.bytes, &entries), "");
    // Fatal on a mismatch, since the loop below indexes by the expected count.
    ASSERT_EQ(entries.size(), c.entries.size() + 1);
    EXPECT_EQ(entries[0].text, "x=0");
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(entries[i + 1].text, c.entries[i].first);
      EXPECT_EQ(entries[i + 1].origin, c.entries[i].second);
      EXPECT_TRUE(entries[i + 1].from_file);
    }
  }
}

// `ascii` in UTF-16, little-endian.
std::string Utf16Le(std::string_view ascii) {
  std::string bytes;
  // The letter comes first and its zero high byte second, so "a" becomes the bytes 61 00.
  for (const char c : ascii) bytes += {c, '\0'};
  return bytes;
}

TEST(EntriesFileTest, Utf16IsOneErrorAndNoEntries) {
  // The "1" stands in a literal of its own because "\01" would be read as one octal escape. In the
  // last case 32 letters fill exactly 64 bytes, so the "=1" after them breaks the pattern too late
  // to count.
  const struct {
    const char* name;
    std::string bytes;
  } kCases[] = {
      {"little-endian byte order mark", "\xFF\xFE"},
      {"big-endian byte order mark", "\xFE\xFF"s + "\0a"s},
      {"little-endian without a mark", Utf16Le("a=1\r\n")},
      {"big-endian without a mark",
       "\0a\0=\0"
       "1"s},
      {"only the first 64 bytes decide", Utf16Le(std::string(32, 'a')) + "=1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<GivenEntry> entries;
    EXPECT_EQ(AppendFileEntries("e.txt", c.bytes, &entries),
              "e.txt is UTF-16 text; an entries file is UTF-8: convert it "
              "(iconv -f UTF-16 -t UTF-8), or write it in UTF-8 (PowerShell: "
              "Out-File -Encoding utf8)");
    EXPECT_TRUE(entries.empty());
  }
}

TEST(EntriesFileTest, NulBytesOutOfTheUtf16PatternAreEntryText) {
  // Two of these have an odd length (5 bytes and 1 byte). Of the rest, "\0\0" has a NUL in both
  // places, "a\0\0\0" has one too many at index 2, and "a=1\0" lacks one at index 1.
  for (const std::string& bytes :
       {"a\0b=c"s, "\0\0"s, "a\0\0\0"s, "\0"s, "a=1\0"s}) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    std::vector<GivenEntry> entries;
    EXPECT_EQ(AppendFileEntries("e.txt", bytes, &entries), "");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, bytes);
  }
}

}  // namespace
}  // namespace kiln::maker
