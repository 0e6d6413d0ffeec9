/*
 * Runs MarkCetCompatible on small PE32+ files built in memory, so that each expected byte can be
 * worked out by hand. Image lays out the headers and one section, and each test alters fields of
 * the result through SetField or SetShort before marking it. The tests cover a new entry, a
 * renewed checksum, an entry that is already there, and the refusals, which must leave the image
 * unchanged.
 */
#include "hardening/cet_mark.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace kiln::hardening {
namespace {

constexpr size_t kOptional = 0x58;  // the PE header at 0x40, then 24 bytes
// In a PE32+ optional header the data directories start at 112 and take 8 bytes each, so this is
// slot 6, at 0xf8.
constexpr size_t kDebugDirectory = kOptional + 112 + 8 * 6;
constexpr size_t kChecksum = kOptional + 64;
// 112 bytes of fields and 16 directories of 8 bytes make 240, the optional header size that Image
// writes at 0x54. The section header thus sits at 0x148.
constexpr size_t kSection = kOptional + 240;
constexpr uint32_t kSectionRva = 0x1000;
constexpr size_t kSectionStart = 0x200;
constexpr uint32_t kReadOnlyData = 0x40000040;
constexpr uint32_t kTimeStamp = 0x5eedf00d;

uint32_t Field(const std::string& image, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, image.data() + offset, 4);
  return value;
}

void SetField(std::string* image, size_t offset, uint32_t value) {
  std::memcpy(image->data() + offset, &value, 4);
}

void SetShort(std::string* image, size_t offset, uint16_t value) {
  std::memcpy(image->data() + offset, &value, 2);
}

// A PE32+ file of 1 KB with one section of 512 bytes at RVA 0x1000, whose
// first `used` bytes are data and the rest zero padding.
std::string Image(uint32_t used = 0x100, uint32_t kind = kReadOnlyData) {
  std::string image(0x400, '\0');
  image.replace(0, 2, "MZ");
  SetField(&image, 0x3c, 0x40);
  image.replace(0x40, 4, std::string("PE\0\0", 4));
  SetShort(&image, 0x44, 0x8664);
  SetShort(&image, 0x46, 1);
  SetField(&image, 0x48, kTimeStamp);
  SetShort(&image, 0x54, 240);
  SetShort(&image, kOptional, 0x20b);
  SetField(&image, kOptional + 32, 0x1000);
  SetField(&image, kOptional + 36, 0x200);
  SetField(&image, kOptional + 108, 16);
  image.replace(kSection, 6, ".rdata");
  SetField(&image, kSection + 8, used);
  SetField(&image, kSection + 12, kSectionRva);
  SetField(&image, kSection + 16, 0x200);
  SetField(&image, kSection + 20, kSectionStart);
  SetField(&image, kSection + 36, kind);
  for (size_t i = 0; i < used; ++i) image[kSectionStart + i] = 'd';
  return image;
}

TEST(MarkCetCompatibleTest, AddsTheEntryInThePaddingOfTheSection) {
  // An odd size makes the rounding show: 0x101 bytes of data put the entry at 0x104, after three
  // bytes of padding.
  std::string image = Image(0x101);
  const std::string before = image;
  ASSERT_EQ(MarkCetCompatible(&image), "");
  // At the next 4-aligned byte after the data, 28 bytes of entry.
  const uint32_t entry_rva = kSectionRva + 0x104;
  const size_t entry = kSectionStart + 0x104;
  EXPECT_EQ(Field(image, kDebugDirectory), entry_rva);
  EXPECT_EQ(Field(image, kDebugDirectory + 4), 28u);
  EXPECT_EQ(Field(image, entry), 0u);
  EXPECT_EQ(Field(image, entry + 4), kTimeStamp);
  EXPECT_EQ(Field(image, entry + 8), 0u);
  EXPECT_EQ(Field(image, entry + 12), 20u);  // extended DLL characteristics
  EXPECT_EQ(Field(image, entry + 16), 4u);
  EXPECT_EQ(Field(image, entry + 20), entry_rva + 28);
  EXPECT_EQ(Field(image, entry + 24), entry + 28);
  EXPECT_EQ(Field(image, entry + 28), 1u);  // CET_COMPAT
  EXPECT_EQ(Field(image, kSection + 8), 0x104u + 32);
  // Nothing else changed: no checksum was set, so none is computed.
  std::string unmarked = image;
  // Undoing the four expected edits must give back the input byte for byte, which catches a stray
  // write anywhere else.
  unmarked.replace(entry, 32, 32, '\0');
  SetField(&unmarked, kDebugDirectory, 0);
  SetField(&unmarked, kDebugDirectory + 4, 0);
  SetField(&unmarked, kSection + 8, 0x101);
  EXPECT_EQ(unmarked, before);

  const std::string marked = image;
  EXPECT_EQ(MarkCetCompatible(&image), "");
  EXPECT_EQ(image, marked) << "marking twice changed the file";
}

TEST(MarkCetCompatibleTest, ComputesASetChecksumAnew) {
  std::string image = Image();
  SetField(&image, kChecksum, 0x1234);
  ASSERT_EQ(MarkCetCompatible(&image), "");
  const uint32_t checksum = Field(image, kChecksum);
  // The 16-bit words of the file with the checksum field zero, their carries
  // folded back (once at the end is the same as at every step), plus the
  // file's length.
  SetField(&image, kChecksum, 0);
  uint64_t sum = 0;
  for (size_t i = 0; i < image.size(); i += 2) {
    // The casts keep a char above 0x7f from being sign-extended into the upper bits of the sum.
    // Reading i + 1 relies on the image's even length.
    sum += static_cast<uint8_t>(image[i]) | static_cast<uint8_t>(image[i + 1])
                                                << 8;
  }
  sum = (sum & 0xffff) + (sum >> 16);
  // The first fold can carry again: 0x1ffff becomes 0x10000, and only the second fold brings it to
  // 1.
  sum = (sum & 0xffff) + (sum >> 16);
  EXPECT_EQ(checksum, sum + image.size());
}

TEST(MarkCetCompatibleTest, SetsTheBitOfAnEntryThatIsThere) {
  std::string image = Image();
  const size_t entry = kSectionStart + 0x40;  // inside the section's data
  image.replace(entry, 32, 32, '\0');
  SetField(&image, entry + 12, 20);
  SetField(&image, entry + 16, 4);
  // The flags are given by file offset alone; the entry's RVA field stays zero, so the test also
  // shows that marking does not need it.
  SetField(&image, entry + 24, entry + 28);
  SetField(&image, entry + 28, 0x40);  // another flag, kept
  SetField(&image, kDebugDirectory, kSectionRva + 0x40);
  SetField(&image, kDebugDirectory + 4, 28);
  ASSERT_EQ(MarkCetCompatible(&image), "");
  EXPECT_EQ(Field(image, entry + 28), 0x41u);
  EXPECT_EQ(Field(image, kSection + 8), 0x100u) << "the section grew";
}

TEST(MarkCetCompatibleTest, RefusesWhatItCannotMarkAndLeavesItAlone) {
  struct Case {
    const char* name;
    std::string image;
    const char* fault;
  };
  std::string pe32 = Image();
  SetShort(&pe32, kOptional, 0x10b);
  std::string other_debug_entry = Image();
  // The directory points at the section's fill of 'd' bytes, so the entry's type reads as
  // 0x64646464 and not 20.
  SetField(&other_debug_entry, kDebugDirectory, kSectionRva);
  SetField(&other_debug_entry, kDebugDirectory + 4, 28);
  std::string data_in_padding = Image(0x1e0);
  // With 0x1e0 bytes used, the mark would fit exactly, ending at 0x400. The nonzero last byte is
  // then the sole reason to refuse.
  data_in_padding[0x3ff] = 'x';
  const Case kCases[] = {
      {"not_pe", std::string(0x400, 'x'), "not a PE file"},
      {"pe32", pe32, "not a 64-bit (PE32+) image"},
      {"truncated", Image().substr(0, 0x100), "its section table ends early"},
      {"section_full", Image(0x1f0),
       "no read-only data section has 32 bytes of zero padding to spare"},
      {"padding_not_zero", data_in_padding,
       "no read-only data section has 32 bytes of zero padding to spare"},
      {"writable_section_only", Image(0x100, 0xc0000040),
       "no read-only data section has 32 bytes of zero padding to spare"},
      {"code_section_only", Image(0x100, 0x60000020),
       "no read-only data section has 32 bytes of zero padding to spare"},
      {"other_debug_entry", other_debug_entry,
       "it has a debug directory already, without an extended DLL "
       "characteristics entry"},
  };
  for (const Case& c : kCases) {
    std::string image = c.image;
    EXPECT_EQ(MarkCetCompatible(&image), c.fault) << c.name;
    EXPECT_EQ(image, c.image) << c.name;
  }
}

}  // namespace
}  // namespace kiln::hardening
