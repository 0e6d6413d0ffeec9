#include "maker/entries_file.h"

#include <string>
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
      {"an empty line counts",
       "a=1\n\nb=2",
       {{"a=1", "e.txt:1"}, {"", "e.txt:2"}, {"b=2", "e.txt:3"}}},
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
    std::vector<GivenEntry> entries = {{"x=0", "argument 2"}};
    AppendFileEntries("e.txt", c.bytes, &entries);
    ASSERT_EQ(entries.size(), c.entries.size() + 1);
    EXPECT_EQ(entries[0].text, "x=0");
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(entries[i + 1].text, c.entries[i].first);
      EXPECT_EQ(entries[i + 1].origin, c.entries[i].second);
      EXPECT_TRUE(entries[i + 1].from_file);
    }
  }
}

}  // namespace
}  // namespace kiln::maker
