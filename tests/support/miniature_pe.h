// PE files in miniature, for the tests of the code that reads PE headers:
// the headers of a 64-bit console program with sixteen data directories and
// the sections a test names, then zero bytes; the test writes the rest.
// Header-only, so that the tests of core/ and maker/ use it on both hosts.
//
//   std::string image = MiniaturePe(0x400, {{0x1000, 0x200, 0x200}});
//   PutLittleEndian(&image, PeLayout::Directory(2), 0x1000, 4);
#ifndef KILN_TESTS_SUPPORT_MINIATURE_PE_H_
#define KILN_TESTS_SUPPORT_MINIATURE_PE_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace kiln::test {

// Where the fields of a miniature PE file lie.
struct PeLayout {
  static constexpr size_t kPeAt = 0x40;  // the PE signature
  static constexpr size_t kCoff = kPeAt + 4;
  static constexpr size_t kOptionalHeader = kCoff + 20;
  static constexpr size_t kOptionalSize = 240;
  static constexpr size_t kSections = kOptionalHeader + kOptionalSize;
  // Data directory `index`: its address, then its size.
  static constexpr size_t Directory(uint32_t index) {
    return kOptionalHeader + 112 + size_t{index} * 8;
  }
  // Section header `index`: its address at +12, the size of its bytes in
  // the file at +16, where they start at +20.
  static constexpr size_t Section(size_t index) {
    return kSections + index * 40;
  }
};

// `value` as `size` little-endian bytes at `at`.
inline void PutLittleEndian(std::string* bytes, size_t at, uint64_t value,
                            size_t size) {
  for (size_t i = 0; i < size; ++i, value >>= 8) {
    (*bytes)[at + i] = static_cast<char>(value & 0xFF);
  }
}

struct MiniatureSection {
  uint32_t address;
  uint32_t raw_size;
  uint32_t raw_start;
};

// `size` bytes, the headers first.
inline std::string MiniaturePe(
    size_t size, std::initializer_list<MiniatureSection> sections) {
  std::string image(size, '\0');
  image.replace(0, 2, "MZ");
  PutLittleEndian(&image, 0x3C, PeLayout::kPeAt, 4);
  image.replace(PeLayout::kPeAt, 4, std::string("PE\0\0", 4));
  PutLittleEndian(&image, PeLayout::kCoff, 0x8664, 2);
  PutLittleEndian(&image, PeLayout::kCoff + 2, sections.size(), 2);
  PutLittleEndian(&image, PeLayout::kCoff + 16, PeLayout::kOptionalSize, 2);
  // An executable that takes addresses above 2 GB.
  PutLittleEndian(&image, PeLayout::kCoff + 18, 0x0022, 2);
  PutLittleEndian(&image, PeLayout::kOptionalHeader, 0x20B, 2);   // PE32+
  PutLittleEndian(&image, PeLayout::kOptionalHeader + 68, 3, 2);  // console
  PutLittleEndian(&image, PeLayout::kOptionalHeader + 108, 16, 4);
  size_t header = PeLayout::Section(0);
  for (const MiniatureSection& section : sections) {
    PutLittleEndian(&image, header + 12, section.address, 4);
    PutLittleEndian(&image, header + 16, section.raw_size, 4);
    PutLittleEndian(&image, header + 20, section.raw_start, 4);
    header += 40;
  }
  return image;
}

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_MINIATURE_PE_H_
