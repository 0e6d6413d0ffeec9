/*
 * Builds a small PE image in memory, damages it and checks what the readers make of it. Headers()
 * gives the intact image, With() a copy with one field overwritten, and substr() a copy that ends
 * early. The cases sit on both sides of a limit where they can, one byte short and just long
 * enough. The byte reader and the checksum are tested on plain byte strings instead.
 */
#include "core/pe_headers.h"

#include <string>

#include "gtest/gtest.h"
#include "tests/support/miniature_pe.h"

namespace kiln::core {
namespace {

using namespace std::string_literals;
using Status = PeHeaders::Status;

TEST(LittleEndianReaderTest, ReadsOnlyWhatLiesWhollyInside) {
  const std::string text = "\x01\x02\x03\x04\x05"s;
  LittleEndianReader fields(text);
  EXPECT_EQ(fields.U16(0), 0x0201u);
  EXPECT_EQ(fields.U32(1), 0x05040302u);
  // The five bytes end exactly with this field, the last place where a U16 fits.
  EXPECT_EQ(fields.U16(3), 0x0504u);
  EXPECT_TRUE(fields.whole());
  // With every top bit set, a byte widened as a signed char would spill ones into the bits above
  // it.
  EXPECT_EQ(LittleEndianReader("\xFF\xFF\xFF\xFF"s).U32(0), 0xFFFFFFFFu);

  // The last two cases are about overflow: SIZE_MAX - 1 plus 4 wraps around to 2, which would pass
  // a check that adds. BytesAt compares `at` with the size first and then subtracts.
  const struct {
    const char* name;
    size_t at;
    size_t size;
  } kOutside[] = {
      {"U16 over the end", 4, 2},        {"U32 over the end", 2, 4},
      {"U16 at the end", 5, 2},          {"U16 far off", SIZE_MAX, 2},
      {"U32 wrapping", SIZE_MAX - 1, 4},
  };
  for (const auto& c : kOutside) {
    SCOPED_TRACE(c.name);
    // A fresh reader for each case, because the cut-short mark is never cleared.
    LittleEndianReader reader(text);
    EXPECT_EQ(c.size == 2 ? reader.U16(c.at) : reader.U32(c.at), 0u);
    EXPECT_FALSE(reader.whole());
    reader.U16(0);  // a later read inside does not make it whole again
    EXPECT_FALSE(reader.whole());
  }

  EXPECT_EQ(BytesAt(text, 1, 4), "\x02\x03\x04\x05"s);
  // An empty range right at the end lies inside; its result looks the same as that of a range
  // outside.
  EXPECT_EQ(BytesAt(text, 5, 0), "");
  EXPECT_EQ(BytesAt(text, 4, 2), "");
  EXPECT_EQ(BytesAt(text, SIZE_MAX, 1), "");
}

using test::PeLayout;

// PE headers in miniature, two sections and nothing after them; the data
// directories say which they are.
constexpr size_t kPeAt = PeLayout::kPeAt;
constexpr size_t kCoff = PeLayout::kCoff;
constexpr size_t kOptionalHeader = PeLayout::kOptionalHeader;
// Sections count from 0, so the place of a third one is the end of a table of two.
constexpr size_t kHeadersEnd = PeLayout::Section(2);

std::string Headers() {
  std::string headers = test::MiniaturePe(
      kHeadersEnd, {{0x1000, 0x200, 0x400}, {0x3000, 0x400, 0x600}});
  // No two directories share an address or a size, so reading the wrong entry shows. The security
  // directory, index 4, gets 0x1000 * 5 = 0x5000 and 0x10 + 4 = 0x14.
  for (uint32_t i = 0; i < 16; ++i) {
    test::PutLittleEndian(&headers, PeLayout::Directory(i), 0x1000 * (i + 1),
                          4);
    test::PutLittleEndian(&headers, PeLayout::Directory(i) + 4, 0x10 + i, 4);
  }
  return headers;
}

// The intact headers with `size` bytes at `at` replaced by `value`, so that a case differs from
// the good image in that one place.
std::string With(size_t at, uint32_t value, size_t size) {
  std::string headers = Headers();
  test::PutLittleEndian(&headers, at, value, size);
  return headers;
}

TEST(PeHeadersTest, ReadsTheFieldsTheCallersJudge) {
  const std::string bytes = Headers();
  const PeHeaders headers = ReadPeHeaders(bytes);
  // Stops the test on any other status, as the fields may then still hold their zero defaults.
  ASSERT_EQ(headers.status, Status::kHeaders);
  EXPECT_EQ(headers.machine, PeHeaders::kMachineX8664);
  EXPECT_EQ(headers.section_count, 2u);
  EXPECT_EQ(headers.characteristics, 0x0022u);
  EXPECT_EQ(headers.magic, PeHeaders::kPe32PlusMagic);
  EXPECT_EQ(headers.subsystem, PeHeaders::kConsole);
  EXPECT_EQ(headers.optional_header, kOptionalHeader);
  EXPECT_EQ(headers.optional_size, PeLayout::kOptionalSize);
  EXPECT_EQ(headers.sections, PeLayout::kSections);
}

TEST(PeHeadersTest, NotPeOrCutShort) {
  // Up to the signature a missing byte means kNotPe, after it kCutShort. An offset of kHeadersEnd
  // - 3 leaves three of the signature's four bytes. The subsystem is the furthest field read, two
  // bytes at 68 of the optional header, so 70 bytes of it are enough and 69 are not.
  const struct {
    const char* name;
    std::string bytes;
    Status status;
  } kCases[] = {
      {"empty", "", Status::kNotPe},
      {"only MZ", "MZ", Status::kNotPe},
      {"not MZ", With(0, 'X', 1), Status::kNotPe},
      {"no PE signature", With(kPeAt + 2, 'X', 1), Status::kNotPe},
      {"PE offset past the end", With(0x3C, 0xFFFFFFFF, 4), Status::kNotPe},
      {"PE offset inside the signature's last bytes",
       With(0x3C, kHeadersEnd - 3, 4), Status::kNotPe},
      {"ends after the signature", Headers().substr(0, kCoff),
       Status::kCutShort},
      {"ends inside the COFF header", Headers().substr(0, kCoff + 19),
       Status::kCutShort},
      {"ends before the subsystem", Headers().substr(0, kOptionalHeader + 69),
       Status::kCutShort},
      {"ends after the subsystem", Headers().substr(0, kOptionalHeader + 70),
       Status::kHeaders},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadPeHeaders(c.bytes).status, c.status);
  }
}

TEST(PeHeadersTest, SectionsAndDirectoriesWithinTheirBounds) {
  const std::string bytes = Headers();
  const PeHeaders headers = ReadPeHeaders(bytes);
  PeSection section;
  ASSERT_TRUE(ReadPeSection(bytes, headers, 1, &section));
  EXPECT_EQ(section.address, 0x3000u);
  EXPECT_EQ(section.raw_size, 0x400u);
  EXPECT_EQ(section.raw_start, 0x600u);
  // The last field read, raw_start, takes bytes 20 to 23 of a section header. Keeping 23 bytes
  // cuts off its last one, while section 0 before it stays readable.
  const std::string cut = bytes.substr(0, PeLayout::Section(1) + 23);
  EXPECT_FALSE(ReadPeSection(cut, headers, 1, &section));
  EXPECT_TRUE(ReadPeSection(cut, headers, 0, &section));

  PeDirectory security;
  ASSERT_TRUE(ReadPeDirectory(bytes, headers, kSecurityDirectory, &security));
  EXPECT_EQ(security.address, 0x5000u);
  EXPECT_EQ(security.size, 0x14u);
  // The directories begin at 112 and take 8 bytes each: 112 + 5 * 8 = 152.
  EXPECT_EQ(PeDirectoryEnd(kSecurityDirectory), 152u);

  // The resource directory has index 2, so a count of 3 names it and a count of 2 does not. Its
  // entry ends at 112 + 8 * 3 = 136 bytes into the optional header; one byte less and its size
  // cannot be read. Bytes that stop at 108 leave no count, which then reads as 0.
  const struct {
    const char* name;
    std::string bytes;
    bool found;
  } kResourceDirectoryCases[] = {
      {"three directories", With(kOptionalHeader + 108, 3, 4), true},
      {"two directories", With(kOptionalHeader + 108, 2, 4), false},
      {"32-bit optional header", With(kOptionalHeader, 0x10B, 2), false},
      {"no directory count", bytes.substr(0, kOptionalHeader + 108), false},
      {"entry cut short", bytes.substr(0, kOptionalHeader + 112 + 8 * 3 - 1),
       false},
      {"entry ends the bytes", bytes.substr(0, kOptionalHeader + 112 + 8 * 3),
       true},
  };
  for (const auto& c : kResourceDirectoryCases) {
    SCOPED_TRACE(c.name);
    PeDirectory directory;
    // The headers are read again from each case's own bytes, so that a changed magic reaches the
    // check.
    EXPECT_EQ(ReadPeDirectory(c.bytes, ReadPeHeaders(c.bytes),
                              kResourceDirectory, &directory),
              c.found);
  }
}

TEST(PeChecksumTest, FoldsTheWordsWithoutTheFieldAndAddsTheLength) {
  // A field at 100 lies beyond these short files, so no word is left out. The length counts the
  // whole file, even the four bytes of a field that the sum skips. Strings with zero bytes need
  // the `s` suffix, since a plain literal would end at the first one.
  const struct {
    const char* name;
    std::string file;
    size_t field;
    uint32_t checksum;
  } kCases[] = {
      {"empty", "", 0, 0},
      {"two words", "\x01\x02\x03\x04", 100, 0x0201 + 0x0403 + 4},
      {"odd length: the last byte is a low half", "\x01\x02\xFF", 100,
       0x0201 + 0xFF + 3},
      {"a carry folds back", "\xFF\xFF\x02\x00"s, 100, 0x0002 + 4},
      {"the field left out", "\xAA\xAA\xBB\xBB\x01\x00\x00\x00"s, 0, 1 + 8},
      {"the field in the middle", "\x01\x00\xAA\xAA\xBB\xBB\x02\x00"s, 2,
       3 + 8},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PeChecksum(c.file, c.field), c.checksum);
  }
}

}  // namespace
}  // namespace kiln::core
