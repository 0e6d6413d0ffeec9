/*
 * Pins down byte for byte how the launch data block is written, found and split. The encoder's
 * output is compared with a tail put together by hand, then run back through FindLaunchData and
 * ParseLaunchData in the order a reader uses them. Two tables of cases then take the finder and
 * the parser on their own, with the exact message expected for each fault.
 */
#include "maker/launch_data_block.h"

#include <string>
#include <vector>

#include "core/launch_data_tail.h"
#include "gtest/gtest.h"

namespace kiln::maker {
namespace {

using namespace std::string_literals;

TEST(EncodeLaunchDataTest, PadsTheCopyToAMultipleOfEightAndCountsThePadding) {
  // The entry bytes are 16 + 1 + 2 + 1 = 20, with the length field 28. An image of 0 bytes thus
  // needs 4 bytes of padding to reach 32, and its field holds 24; an image of 4 bytes needs none;
  // one of 5 bytes needs 7 to reach 40.
  const std::vector<Entry> entries = {{"binary_type", "Bash"}, {"x", ""}};
  const std::string entry_bytes = "binary_type=Bash\0x=\0"s;
  // Sixteen sizes meet each remainder modulo 8 twice.
  for (size_t image_size = 0; image_size < 16; ++image_size) {
    SCOPED_TRACE(testing::Message() << "image of " << image_size << " bytes");
    const std::string tail = EncodeLaunchData(entries, image_size);
    EXPECT_EQ((image_size + tail.size()) % 8, 0u);
    // Stops on a tail that is too short, because the unsigned subtraction below would wrap around.
    ASSERT_GE(tail.size(), entry_bytes.size() + 8);
    const size_t padding = tail.size() - entry_bytes.size() - 8;
    EXPECT_LT(padding, 8u);
    EXPECT_EQ(tail, std::string(padding, '\0') + entry_bytes +
                        core::EncodeLengthField(static_cast<int64_t>(
                            padding + entry_bytes.size())));

    // What the launcher reads of it: the entries, the padding skipped.
    const std::string copy = std::string(image_size, 'M') + tail;
    // found.block is a view into copy, which therefore has to live until the block is parsed.
    const Tail found = FindLaunchData(copy);
    ASSERT_EQ(found.kind, Tail::Kind::kBlock);
    const ParsedBlock parsed = ParseLaunchData(found.block);
    EXPECT_EQ(parsed.problem, "");
    ASSERT_EQ(parsed.entries.size(), 2u);
    EXPECT_EQ(parsed.entries[1].key, "x");
    EXPECT_EQ(parsed.entries[1].value, "");
  }
}

TEST(FindLaunchDataTest, SaysWhatIsWrongWithTheLengthField) {
  const struct {
    const char* name;
    std::string file;
    Tail::Kind kind;
    std::string problem;
  } kCases[] = {
      {"empty", "", Tail::Kind::kMalformed,
       "the file is 0 bytes long, too short for the 8-byte length field"},
      {"7 bytes", "1234567", Tail::Kind::kMalformed,
       "the file is 7 bytes long, too short for the 8-byte length field"},
      {"zero", "MZ" + core::EncodeLengthField(0), Tail::Kind::kNoData,
       "its length field is 0"},
      {"negative", "k=v\0"s + core::EncodeLengthField(-4),
       Tail::Kind::kMalformed, "its length field holds -4, a negative length"},
      {"beyond", "k=v\0"s + core::EncodeLengthField(5), Tail::Kind::kMalformed,
       "its length field holds 5, more than the 4 bytes in front of it"},
      {"block", "MZk=v\0"s + core::EncodeLengthField(4), Tail::Kind::kBlock,
       ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Tail tail = FindLaunchData(c.file);
    EXPECT_EQ(tail.kind, c.kind);
    EXPECT_EQ(tail.problem, c.problem);
    EXPECT_FALSE(tail.is_signed);
    // The block leaves out the "MZ" in front of it and keeps the entry's closing NUL. Hence the s
    // suffix: a plain literal would be cut at the NUL and compare as 3 bytes, not 4.
    EXPECT_EQ(tail.block, c.kind == Tail::Kind::kBlock ? "k=v\0"s : "");
  }
}

// A fault ends the parse: of "a=1\0xyz\0b=2\0" the first entry is returned, but the well-formed
// third one is not.
TEST(ParseLaunchDataTest, EntriesUpToTheFirstFault) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* name;
    std::string block;
    Entries entries;
    std::string problem;
  } kCases[] = {
      {"two entries", "a=1\0b=\0"s, {{"a", "1"}, {"b", ""}}, ""},
      {"no NUL after the last", "a=1\0b=2"s, {{"a", "1"}, {"b", "2"}}, ""},
      {"NUL bytes in front", "\0\0a=1\0"s, {{"a", "1"}}, ""},
      {"value with =", "a==b=\0"s, {{"a", "=b="}}, ""},
      {"NUL bytes after the last",
       "a=1\0\0"s,
       {{"a", "1"}},
       "entry 2 is empty: NUL bytes follow the last entry, or the block "
       "holds nothing else"},
      {"only NUL",
       "\0"s,
       {},
       "entry 1 is empty: NUL bytes follow the last entry, or the block "
       "holds nothing else"},
      {"no =",
       "a=1\0xyz\0b=2\0"s,
       {{"a", "1"}},
       "entry 2 \"xyz\" has no \"=\""},
      {"empty key", "=v\0"s, {}, "entry 1 \"=v\" has an empty key"},
      {"key twice",
       "a=1\0b=2\0a=3\0"s,
       {{"a", "1"}, {"b", "2"}},
       "entry 3 repeats the key \"a\""},
      {"long entry quoted in part",
       std::string(70, 'k') + "\0"s,
       {},
       "entry 1 \"" + std::string(60, 'k') + "\"... (70 bytes) has no \"=\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const ParsedBlock parsed = ParseLaunchData(c.block);
    EXPECT_EQ(parsed.problem, c.problem);
    // Must stop on a mismatch, since the loop below indexes both lists with the same i.
    ASSERT_EQ(parsed.entries.size(), c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(parsed.entries[i].key, c.entries[i].first);
      EXPECT_EQ(parsed.entries[i].value, c.entries[i].second);
    }
  }
}

}  // namespace
}  // namespace kiln::maker
