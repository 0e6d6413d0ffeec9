/*
 * Checks the writer against fixed texts, then the reader against the writer's output, against
 * other JSON that it has to accept, and against input that it has to refuse. Most tests walk a
 * table of cases and put the case into the trace, so that a failure inside the loop shows which
 * row it belongs to.
 */
#include "maker/json_text.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace kiln::maker {
namespace {

using namespace std::string_literals;

TEST(JsonTextTest, StringsAreEscapedOnlyWhereJsonNeedsIt) {
  // The literal with 0xFF is split because a hexadecimal escape takes every digit that follows,
  // and "b" would count as one. The slash stays bare, while 0x7F is escaped.
  const struct {
    std::string text;
    std::string json;
  } kCases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"tab\tline\nreturn\r", R"("tab\tline\nreturn\r")"},
      {"\x01\x1f\x7f", R"("\u0001\u001f\u007f")"},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {"a\xFF"
       "b",
       R"("a\ufffdb")"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(JsonString(c.text), c.json);
  }
}

TEST(JsonTextTest, EntriesThatAreNotUtf8AreGivenAsHex) {
  EXPECT_EQ(JsonEntry({"k", "a b"}), R"({"key": "k", "value": "a b"})");
  // The s suffix keeps the NUL at the end, which a plain literal would lose on conversion. The
  // readable "C:/" turns into 433a2f along with the rest.
  EXPECT_EQ(JsonEntry({"k", "C:/\xFF\x00"s}),
            R"({"key": "k", "value_hex": "433a2fff00"})");
  // 0xC3 announces a second byte that does not come, so it is invalid; the empty value is valid
  // and stays text.
  EXPECT_EQ(JsonEntry({"\xC3", ""}), R"({"key_hex": "c3", "value": ""})");
}

// What is written comes back byte for byte.
TEST(JsonTextTest, EntriesReadBackAsTheyWereWritten) {
  const std::vector<Entry> kEntries = {
      {"binary_type", "Java"},
      {"jvm_flags", "-Xmx1g\t-Dmode=prod"},
      {"quoted", "\"x\" \\ y\n\r"},
      {"controls", "\x01\x7f"},
      {"letters", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"bytes", "\xFF\xED\xA0\x80"},
      {"\xFE", "key of bytes"},
      {"empty", ""},
  };
  // The members around the array are there to be ignored, in front of it as well as behind it.
  std::string json = "{\"file\": \"x\", \"signed\": false, \"entries\": [";
  for (size_t i = 0; i < kEntries.size(); ++i) {
    json += (i == 0 ? "" : ",\n") + JsonEntry(kEntries[i]);
  }
  json += "], \"starts\": true, \"problems\": [], \"warnings\": [\"w\"]}";
  std::vector<Entry> read;
  std::string error;
  ASSERT_TRUE(ReadJsonEntries(json, &read, &error)) << error;
  // Stops at a wrong count, because the loop below indexes kEntries by the size of `read`.
  ASSERT_EQ(read.size(), kEntries.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].key, kEntries[i].key) << i;
    EXPECT_EQ(read[i].value, kEntries[i].value) << i;
  }
}

TEST(JsonTextTest, WhatJsonAllowsBesideTheEntries) {
  const struct {
    const char* name;
    std::string json;
    std::vector<std::string> values;
  } kCases[] = {
      {"escapes",
       R"({"entries": [{"value": "\u00e9\ud83d\ude00\/\b\f", "key": "k"}]})",
       {"\xC3\xA9\xF0\x9F\x98\x80/\b\f"}},
      {"other members and values",
       R"( {"n": -1.5e3, "t": true, "z": null, "o": {"a": [1, {}]},
            "entries": [{"key": "k", "value": "v", "extra": 2}]} )",
       {"v"}},
      {"no entries", R"({"entries": []})", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, as the reader appends.
    std::vector<Entry> read;
    std::string error;
    ASSERT_TRUE(ReadJsonEntries(c.json, &read, &error)) << error;
    std::vector<std::string> values;
    for (const Entry& entry : read) values.push_back(entry.value);
    EXPECT_EQ(values, c.values);
  }
}

// Byte positions count from 1 and name the place where reading stopped: in {"a" 1} the blank is
// skipped before the colon is missed, which gives byte 6. Of the 100 brackets the 66th is one
// level too deep.
TEST(JsonTextTest, RefusesWhatIsNotTheForm) {
  const struct {
    std::string json;
    std::string error;
  } kCases[] = {
      {"", "a JSON value missing at byte 1"},
      {"[]", "no object with an \"entries\" array"},
      {R"({"entries": {}})", "no object with an \"entries\" array"},
      {R"({"entries": [{"key": "k"}]})",
       "entry 1 is no object with a \"key\" (or \"key_hex\") and a \"value\" "
       "(or \"value_hex\") string"},
      {R"({"entries": [{"key": "k", "value_hex": "abc"}]})",
       "entry 1 is no object"},
      {R"({"entries": [{"key": "k", "value_hex": "zz"}]})",
       "entry 1 is no object"},
      {R"({"entries": [{"key": 1, "value": "v"}]})", "entry 1 is no object"},
      {R"({"entries": []} x)", "more after the JSON value at byte 17"},
      {R"({"entries": [})", "a JSON value expected at byte 14"},
      {R"({"entries": [{}})", "\",\" or \"]\" expected at byte 16"},
      {R"({entries: []})", "a member name expected at byte 2"},
      {R"({"a" 1})", "\":\" expected at byte 6"},
      {"{\"a\": \"x\ny\"}", "a control character in a string at byte 9"},
      {"{\"a\": \"\xFF\"}", "a string that is not UTF-8 at byte 8"},
      {R"({"a": "x)", "a string without its closing quote at byte 9"},
      {R"({"a": "\x"})", "an unknown escape at byte 10"},
      {R"({"a": "\u12"})", "a bad \\u escape at byte 12"},
      {R"({"a": "\ud800"})", "a lone high surrogate at byte 14"},
      {R"({"a": "\udc00"})", "a lone low surrogate at byte 14"},
      {R"({"a": tru})", "a JSON value expected at byte 7"},
      {std::string(100, '[') + std::string(100, ']'),
       "JSON nested too deeply at byte 66"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.json);
    std::vector<Entry> read;
    std::string error;
    EXPECT_FALSE(ReadJsonEntries(c.json, &read, &error));
    // Compares only the beginning, so that the cases can shorten the long message about an entry.
    EXPECT_TRUE(error.starts_with(c.error)) << error;
  }
}

}  // namespace
}  // namespace kiln::maker
