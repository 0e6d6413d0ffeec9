/*
 * Walks the headers of a PE file by offsets: a field near the start gives the PE signature, and
 * the COFF header, the optional header and the section table follow from there. ReadPeHeaders
 * comes first, since the section and directory readers start from the offsets it stored. Reads
 * that fall outside the bytes yield 0 and are remembered by the reader, so each function judges a
 * run of them once.
 */
#include "core/pe_headers.h"

namespace kiln::core {
namespace {

// Offsets of the PE format.
constexpr size_t kPeOffsetField = 0x3C;
constexpr size_t kCoffHeaderSize = 20;
// This and the next two offsets count from the start of the optional header; the directory count
// and the directories lie there in PE32+ only.
constexpr size_t kSubsystemOffset = 68;
constexpr size_t kDirectoryCountOffset = 108;
constexpr size_t kDirectoriesOffset = 112;
constexpr size_t kDirectorySize = 8;
constexpr size_t kSectionHeaderSize = 40;
constexpr uint32_t kDosMagic = 0x5A4D;         // "MZ"
constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"

}  // namespace

uint32_t LittleEndianReader::Read(size_t at, size_t size) {
  const std::string_view field = BytesAt(bytes_, at, size);
  // BytesAt gives an empty view for a field that is not wholly inside, and the sizes asked for are
  // 2 and 4, so a different size means failure.
  if (field.size() != size) {
    whole_ = false;
    return 0;
  }
  uint32_t value = 0;
  // From the last byte down to the first, which thus ends lowest: 01 02 gives 0x02, then 0x0201.
  for (size_t i = size; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(field[i]);
  }
  return value;
}

PeHeaders ReadPeHeaders(std::string_view file) {
  PeHeaders headers;
  LittleEndianReader fields(file);
  const size_t pe = fields.U32(kPeOffsetField);
  // An offset that could not be read is 0, where "MZ" stands, so the signature cannot match there
  // either.
  if (fields.U16(0) != kDosMagic || fields.U32(pe) != kPeSignature) {
    return headers;
  }
  const size_t coff = pe + 4;
  headers.machine = fields.U16(coff);
  headers.section_count = fields.U16(coff + 2);
  headers.optional_size = fields.U16(coff + 16);
  headers.characteristics = fields.U16(coff + 18);
  headers.optional_header = coff + kCoffHeaderSize;
  headers.magic = fields.U16(headers.optional_header);
  headers.subsystem = fields.U16(headers.optional_header + kSubsystemOffset);
  headers.sections = headers.optional_header + headers.optional_size;
  headers.status = fields.whole() ? PeHeaders::Status::kHeaders
                                  : PeHeaders::Status::kCutShort;
  return headers;
}

bool ReadPeSection(std::string_view file, const PeHeaders& headers,
                   size_t index, PeSection* section) {
  const size_t header = headers.sections + index * kSectionHeaderSize;
  LittleEndianReader fields(file);
  // These fields end 24 bytes into the header, so that much of the last one is enough.
  section->address = fields.U32(header + 12);
  section->raw_size = fields.U32(header + 16);
  section->raw_start = fields.U32(header + 20);
  return fields.whole();
}

bool ReadPeDirectory(std::string_view file, const PeHeaders& headers,
                     uint32_t index, PeDirectory* directory) {
  LittleEndianReader fields(file);
  const size_t entry =
      headers.optional_header + kDirectoriesOffset + index * kDirectorySize;
  // A count that cannot be read is 0 and names no directory.
  if (headers.magic != PeHeaders::kPe32PlusMagic ||
      fields.U32(headers.optional_header + kDirectoryCountOffset) <= index) {
    return false;
  }
  directory->address = fields.U32(entry);
  directory->size = fields.U32(entry + 4);
  return fields.whole();
}

size_t PeDirectoryEnd(uint32_t index) {
  return kDirectoriesOffset + (size_t{index} + 1) * kDirectorySize;
}

uint32_t PeChecksum(std::string_view file, size_t checksum_field) {
  uint64_t sum = 0;
  for (size_t i = 0; i < file.size(); i += 2) {
    if (i == checksum_field || i == checksum_field + 2) continue;
    uint32_t word = static_cast<uint8_t>(file[i]);
    // The last byte of an odd length is a low half with a high half of zero.
    if (i + 1 < file.size()) word |= static_cast<uint8_t>(file[i + 1]) << 8;
    sum += word;
    // Folding after each word keeps the sum small: 0xFFFF + 0x0002 = 0x10001 becomes 0x0001 + 1 =
    // 0x0002.
    sum = (sum & 0xffff) + (sum >> 16);
  }
  sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<uint32_t>(sum + file.size());
}

}  // namespace kiln::core
