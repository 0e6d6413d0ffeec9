/*
 * Checks how the block in a launcher copy is found from the length field that ends it, first on
 * bare byte strings and then on miniature PE images. Tables of cases pin the field's encoding and
 * the status each kind of file or field gives. The later tests build a copy as Image(), a block
 * and its encoded length, pass it to Signed(), and look for the length field in the result.
 * Signed() writes into the headers that Image() made, so its argument must begin with them.
 */
#include "core/launch_data_tail.h"

#include <algorithm>
#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/miniature_pe.h"

namespace kiln::core {
namespace {

using namespace std::string_literals;
using Status = LaunchDataSpan::Status;

// The span expected for one file. `length` and `available` stay 0 for a file that is too short,
// since its field is never decoded, and `offset` stays 0 unless the status is kBlock.
struct TailCase {
  const char* name;
  std::string file;
  Status status;
  int64_t length;
  int64_t available;
  int64_t offset;
};

// Each pair is checked in both directions. 0x1FF becomes FF 01 because 0xFF + 1 * 256 = 511, and
// INT64_MIN shows that the sign bit lies in the last byte.
TEST(LengthFieldTest, LittleEndianTwosComplementBothWays) {
  const struct {
    int64_t length;
    // The literals need their s suffix: without it the string would end at the first NUL byte.
    std::string field;
  } kCases[] = {
      {0, "\0\0\0\0\0\0\0\0"s},
      {3, "\x03\0\0\0\0\0\0\0"s},
      {0x1FF, "\xFF\x01\0\0\0\0\0\0"s},
      {0x0102030405060708, "\x08\x07\x06\x05\x04\x03\x02\x01"s},
      {-1, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s},
      {-4, "\xFC\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s},
      {INT64_MAX, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F"s},
      {INT64_MIN, "\0\0\0\0\0\0\0\x80"s},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "length " << c.length);
    EXPECT_EQ(EncodeLengthField(c.length), c.field);
    EXPECT_EQ(DecodeLengthField(c.field), c.length);
  }
}

// In "block of 3" the file has 13 bytes, so 13 - 8 leaves 5 available and 5 - 3 puts the block at
// 2, right after "MZ".
TEST(LocateLaunchDataTest, DecodesAndBoundsTheLengthField) {
  const TailCase kCases[] = {
      {"empty file", "", Status::kTooShort, 0, 0, 0},
      {"7 bytes", "1234567", Status::kTooShort, 0, 0, 0},
      {"only a zero field", "\0\0\0\0\0\0\0\0"s, Status::kNoData, 0, 0, 0},
      {"image, zero field", "MZ\0\0\0\0\0\0\0\0"s, Status::kNoData, 0, 2, 0},
      {"block of 3", "MZa=b\x03\0\0\0\0\0\0\0"s, Status::kBlock, 3, 5, 2},
      {"block is all", "a=b\x03\0\0\0\0\0\0\0"s, Status::kBlock, 3, 3, 0},
      {"one byte too many", "a=b\x04\0\0\0\0\0\0\0"s, Status::kBeyondFile, 4, 3,
       0},
      {"high bytes count", "x\x01\0\0\0\0\0\0\x01"s, Status::kBeyondFile,
       0x0100000000000001, 1, 0},
      {"negative", "ab\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s, Status::kNegative, -1,
       2, 0},
      {"lowest", "\0\0\0\0\0\0\0\x80"s, Status::kNegative, INT64_MIN, 0, 0},
  };
  for (const TailCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const LaunchDataSpan span = LocateLaunchData(c.file);
    EXPECT_EQ(span.status, c.status);
    EXPECT_EQ(span.length, c.length);
    EXPECT_EQ(span.available, c.available);
    EXPECT_EQ(span.offset, c.offset);
  }
}

// The size is judged before the field, so -1 and 7 are too short even with a whole field. With a
// count of 5, size 13 leaves exactly 5 bytes and fits, while size 12 leaves only 4.
TEST(LocateLaunchDataTest, SizeAndFieldFromAFileThatIsNotAtHand) {
  const std::string field = "\x05\0\0\0\0\0\0\0"s;
  const struct {
    const char* name;
    int64_t file_size;
    std::string field;
    Status status;
  } kCases[] = {
      {"size unknown", -1, field, Status::kTooShort},
      {"size 7", 7, field, Status::kTooShort},
      {"field not read", 100, "", Status::kFieldUnread},
      {"field cut short", 100, field.substr(0, 7), Status::kFieldUnread},
      {"block", 100, field, Status::kBlock},
      {"block is all", 13, field, Status::kBlock},
      {"beyond", 12, field, Status::kBeyondFile},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LocateLaunchData(c.file_size, c.field).status, c.status);
  }
  const LaunchDataSpan span = LocateLaunchData(100, field);
  EXPECT_EQ(span.offset, 87);
  EXPECT_EQ(span.available, 92);
}

using test::PeLayout;
using test::PutLittleEndian;

// A 64-bit PE image in miniature: headers with one section whose bytes end
// at kImageEnd, then whatever a test appends.
constexpr size_t kPeAt = PeLayout::kPeAt;
constexpr size_t kOptionalHeader = PeLayout::kOptionalHeader;
// The security directory has index 4, so the headers must list at least five directories to
// include it.
constexpr size_t kSecurity = PeLayout::Directory(4);
constexpr size_t kSection = PeLayout::Section(0);
// A multiple of 8, like the length field's size, so the padding that signing adds to image, block
// and field depends on the block's length alone.
constexpr int64_t kImageEnd = 0x400;

// The section is filled with a non-zero byte, so a read that strays in front of the block does not
// meet zeros that look like padding.
std::string Image() {
  std::string image = test::MiniaturePe(kImageEnd, {{0x1000, 0x200, 0x200}});
  std::fill(image.begin() + 0x200, image.end(), '\x90');
  return image;
}

// What signing does to `file`: zero bytes up to a multiple of 8, then a
// certificate table recorded in the security directory.
std::string Signed(std::string file) {
  // Rounds up before the size is recorded below as the table's offset: 0x40B grows to 0x410 with
  // five zeros, and a multiple of 8 stays as it is.
  file.resize((file.size() + 7) / 8 * 8, '\0');
  const std::string table(1448, '\x30');
  PutLittleEndian(&file, kSecurity, file.size(), 4);
  PutLittleEndian(&file, kSecurity + 4, table.size(), 4);
  return file + table;
}

TEST(CertificateTableTest, FoundOnlyWhenTheHeadersAgreeWithTheFile) {
  const std::string copy = Image() + "a=b"s + EncodeLengthField(3);
  const std::string signed_copy = Signed(copy);
  const auto size = static_cast<int64_t>(signed_copy.size());
  const std::optional<CertificateTable> table =
      FindCertificateTable(signed_copy, size);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->offset, 0x410);
  EXPECT_EQ(table->image_end, kImageEnd);

  // Patches a fresh copy each time, so a case differs from the accepted file only in the field it
  // names.
  const auto with = [&](size_t at, uint64_t value, size_t field_size) {
    std::string changed = signed_copy;
    PutLittleEndian(&changed, at, value, field_size);
    return changed;
  };
  // Cases that edit the headers keep the file's size. An optional header of 0x90 bytes stops where
  // directory 4 begins, at 112 + 4 * 8 = 144, so that directory lies outside it.
  const struct {
    const char* name;
    std::string file;
    int64_t size;
  } kNotSigned[] = {
      {"unsigned copy", copy, static_cast<int64_t>(copy.size())},
      {"bytes after the table", signed_copy + "x", size + 1},
      {"table short of the end", with(kSecurity + 4, 1447, 4), size},
      {"no table size", with(kSecurity + 4, 0, 4), size},
      {"table inside the image", with(kSecurity, 0x3F0, 4), size},
      {"not MZ", with(0, 'X', 1), size},
      {"no PE signature", with(kPeAt, 'Q', 1), size},
      {"PE offset past the headers", with(0x3C, 0x7FFFFFFF, 4), size},
      {"32-bit optional header", with(kOptionalHeader, 0x10B, 2), size},
      {"four data directories", with(kOptionalHeader + 108, 4, 4), size},
      {"optional header too short for it", with(kPeAt + 20, 0x90, 2), size},
      {"section table past the headers", with(kPeAt + 6, 0xFFFF, 2), size},
      {"headers cut short", signed_copy.substr(0, kSection + 20), size},
      {"size unknown", signed_copy, -1},
  };
  for (const auto& c : kNotSigned) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(FindCertificateTable(c.file, c.size).has_value());
    // LengthFieldEnd takes the size from the string itself, so cases that claim another size are
    // left out. A file without an accepted table counts as unsigned, and its field ends with the
    // file.
    if (c.size == static_cast<int64_t>(c.file.size())) {
      EXPECT_EQ(LengthFieldEnd(c.file), c.size);
    }
  }
}

// A block of 3 makes a copy of 1035 bytes, padded to 1040. Paddings 0 to 4 read a length of 0 and
// are passed over; padding 5 reads 3, which equals 1035 - 8 - 1024.
TEST(CertificateTableTest, BlocksOfEverySizeReadTheSameSignedOrNot) {
  // Up to 600 bytes: length fields with one and two non-zero bytes, and
  // every padding from 0 to 7, each several times.
  for (size_t length = 1; length <= 600; ++length) {
    SCOPED_TRACE(testing::Message() << "block of " << length);
    const std::string block(length, 'v');
    const std::string copy = Image() + block + EncodeLengthField(length);
    const std::string signed_copy = Signed(copy);
    const LaunchDataSpan span = LocateLaunchData(signed_copy);
    ASSERT_EQ(span.status, Status::kBlock);
    EXPECT_EQ(span.offset, kImageEnd);
    EXPECT_EQ(span.length, static_cast<int64_t>(length));
    EXPECT_EQ(LengthFieldEnd(signed_copy), static_cast<int64_t>(copy.size()));
  }
}

// The block of 257 bytes needs padding 7. At padding 6 the field is read one byte late, as 0x101
// >> 8 = 1, where 258 would be needed, so the search goes on to 7.
TEST(CertificateTableTest, ANulEndedBlockIsNotMistakenForPadding) {
  // The entries' closing NUL and the field's zero high bytes look like
  // padding from either side; only the right split counts the block.
  for (const std::string& block :
       {"a=b\0"s, "\0\0\0a=b\0"s, "k=\x01\0"s, std::string(255, 'x') + "=\0"s,
        std::string(256, 'x') + "=\0"s}) {
    SCOPED_TRACE(testing::Message() << "block of " << block.size());
    const std::string copy =
        Image() + block + EncodeLengthField(static_cast<int64_t>(block.size()));
    const LaunchDataSpan span = LocateLaunchData(Signed(copy));
    ASSERT_EQ(span.status, Status::kBlock);
    EXPECT_EQ(span.length, static_cast<int64_t>(block.size()));
  }
}

TEST(CertificateTableTest, ACopyThatFitsNoPaddingIsReadInFrontOfTheTable) {
  // Data of the image's own after its sections: no padding makes the field
  // count exactly the bytes up to the image, so the field ends at the table.
  const std::string aligned =
      Image() + "overlay!!!!" + "a=b=c" + EncodeLengthField(5);
  // Signing must add no zeros here, or the fallback to the table's start would miss the field's
  // end. The field says 5, but 16 bytes lie between the image and the field.
  ASSERT_EQ(aligned.size() % 8, 0u);
  const std::string signed_copy = Signed(aligned);
  EXPECT_EQ(LengthFieldEnd(signed_copy), static_cast<int64_t>(aligned.size()));
  // A byte that is not zero cannot be padding.
  std::string copy = Image() + "a=b" + EncodeLengthField(3) + "\x01";
  // Padding 5 would fit, with a count of 3 right after the image, but the search stops there
  // because the byte it would skip is 1.
  const std::string signed_odd = Signed(copy);
  // The copy has 1036 bytes, so four zeros bring the table to 1040, and the fallback returns that
  // offset.
  EXPECT_EQ(LengthFieldEnd(signed_odd), static_cast<int64_t>(copy.size()) + 4);
}

}  // namespace
}  // namespace kiln::core
