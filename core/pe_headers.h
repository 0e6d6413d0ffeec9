// The headers of a PE file (a Windows program or DLL) read from its bytes
// alone, so the same on every system: the launcher asks them whether a copy
// is signed, the maker whether a file is the plain launcher. `file` is the
// file's first bytes, or all of them. Every field is read little-endian byte
// by byte (never through a cast pointer), and only where it lies wholly
// inside the bytes given: headers cut short or pointing anywhere are never
// read past their end.
#ifndef KILN_CORE_PE_HEADERS_H_
#define KILN_CORE_PE_HEADERS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kiln::core {

// The `size` bytes at `at` of `bytes`; empty when they do not all lie inside.
inline std::string_view BytesAt(std::string_view bytes, size_t at,
                                size_t size) {
  return at <= bytes.size() && bytes.size() - at >= size
             ? std::string_view(bytes.data() + at, size)
             : std::string_view();
}

// Little-endian unsigned fields of a byte string. A field that does not lie
// wholly inside reads as 0 and marks the reader as cut short, so that one
// check after a run of reads suffices.
class LittleEndianReader {
 public:
  explicit LittleEndianReader(std::string_view bytes) : bytes_(bytes) {}

  uint32_t U16(size_t at) { return Read(at, 2); }
  uint32_t U32(size_t at) { return Read(at, 4); }
  // Whether every field read so far lay inside.
  bool whole() const { return whole_; }

 private:
  uint32_t Read(size_t at, size_t size);

  std::string_view bytes_;
  bool whole_ = true;
};

// The fields of the COFF and optional headers that the callers judge.
struct PeHeaders {
  enum class Status {
    kHeaders,   // every field below is read
    kNotPe,     // no "MZ", or no PE signature where its offset points
    kCutShort,  // the PE signature, but the headers after it end early
  };
  // Values of the fields below that the callers look for.
  static constexpr uint32_t kMachineX8664 = 0x8664;  // a `machine`
  static constexpr uint32_t kDll = 0x2000;  // a bit of `characteristics`
  static constexpr uint32_t kPe32PlusMagic = 0x20B;  // `magic` of 64 bits
  static constexpr uint32_t kConsole = 3;            // a `subsystem`

  Status status = Status::kNotPe;
  uint32_t machine = 0;
  uint32_t section_count = 0;
  uint32_t characteristics = 0;
  uint32_t magic = 0;  // the optional header's
  uint32_t subsystem = 0;
  size_t optional_header = 0;  // where the optional header begins
  uint32_t optional_size = 0;
  size_t sections = 0;  // where the section table begins
};

PeHeaders ReadPeHeaders(std::string_view file);

struct PeSection {
  uint32_t address = 0;    // relative virtual address
  uint32_t raw_size = 0;   // bytes in the file
  uint32_t raw_start = 0;  // where they begin in the file
};

// Section `index` (below section_count) of read headers; false when the
// section table is cut short there.
bool ReadPeSection(std::string_view file, const PeHeaders& headers,
                   size_t index, PeSection* section);

// The data directories that the callers look up.
inline constexpr uint32_t kResourceDirectory = 2;
inline constexpr uint32_t kSecurityDirectory = 4;

struct PeDirectory {
  uint32_t address = 0;  // relative virtual address, or a file offset for
                         // the security directory
  uint32_t size = 0;
};

// Data directory `index` of the PE32+ optional header of read headers;
// false when its directory count does not name it or the bytes end first.
bool ReadPeDirectory(std::string_view file, const PeHeaders& headers,
                     uint32_t index, PeDirectory* directory);

// Where data directory `index` ends, counted from the start of a PE32+
// optional header: an entry that ends past optional_size is not part of it.
size_t PeDirectoryEnd(uint32_t index);

// The checksum field, counted from the start of the optional header.
inline constexpr size_t kPeChecksumField = 64;

// The checksum that Windows checks for `file` whose checksum field lies at
// `checksum_field`: its 16-bit words with the carries folded back, the field
// itself left out, plus the file's length.
uint32_t PeChecksum(std::string_view file, size_t checksum_field);

}  // namespace kiln::core

#endif  // KILN_CORE_PE_HEADERS_H_
