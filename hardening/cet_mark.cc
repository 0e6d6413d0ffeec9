/*
 * Marks a PE32+ image, held as its file's bytes, by editing its debug directory. MarkCetCompatible
 * first has ReadHeaders gather the file offsets and section facts that the later steps rely on.
 * The size in the debug directory slot then picks the path: zero has AddMark build an entry in
 * padding that RoomForMark finds, anything else has SetBitOfEntry search the entries already
 * there. Both edit a copy, which replaces the caller's image once the checksum is renewed, so a
 * fault text returned on the way leaves that image as it was.
 */
#include "hardening/cet_mark.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/pe_headers.h"

namespace kiln::hardening {
namespace {

constexpr uint32_t kDebugTypeExDllCharacteristics = 20;
constexpr uint32_t kCetCompat = 0x1;
constexpr size_t kDebugEntrySize = 28;
constexpr uint32_t kDebugDirectory = 6;
constexpr size_t kSectionHeaderSize = 40;
// The entry and its 4 bytes of flags.
constexpr size_t kMarkSize = kDebugEntrySize + 4;

constexpr uint32_t kInitializedData = 0x00000040;
constexpr uint32_t kExecutable = 0x20000000;
constexpr uint32_t kReadable = 0x40000000;
constexpr uint32_t kWritable = 0x80000000;

// Little-endian fields, read and written through copies: offsets in a file
// are not aligned for the field's type.
template <typename T>
bool Read(const std::string& image, size_t offset, T* value) {
  // Subtracting only after the first test avoids offset + sizeof(T), which could wrap for a huge
  // offset. On failure the value keeps what the caller put there.
  if (offset > image.size() || image.size() - offset < sizeof(T)) return false;
  std::memcpy(value, image.data() + offset, sizeof(T));
  return true;
}

// Checks no bounds: the caller must know that the whole field lies within the image.
template <typename T>
void Write(std::string* image, size_t offset, T value) {
  std::memcpy(image->data() + offset, &value, sizeof(T));
}

struct Section {
  size_t header = 0;  // offset of its section header
  uint32_t virtual_size = 0;
  uint32_t virtual_address = 0;
  uint32_t raw_size = 0;
  uint32_t raw_offset = 0;
  uint32_t characteristics = 0;
};

struct Headers {
  uint32_t time_stamp = 0;
  size_t optional = 0;  // offset of the optional header
  uint32_t section_alignment = 0;
  size_t debug_entry = 0;  // offset of the debug directory's data directory
  std::vector<Section> sections;
};

// The headers as core/ reads them, with the few fields that only marking
// needs: the time stamp, the section alignment, and each section's virtual
// size and kind.
std::string ReadHeaders(const std::string& image, Headers* headers) {
  const core::PeHeaders pe = core::ReadPeHeaders(image);
  if (pe.status == core::PeHeaders::Status::kNotPe) return "not a PE file";
  core::LittleEndianReader fields(image);
  headers->optional = pe.optional_header;
  headers->time_stamp = fields.U32(pe.optional_header - 16);
  headers->section_alignment = fields.U32(pe.optional_header + 32);
  if (pe.status != core::PeHeaders::Status::kHeaders || !fields.whole()) {
    return "its headers end early";
  }
  if (pe.magic != core::PeHeaders::kPe32PlusMagic) {
    return "not a 64-bit (PE32+) image";
  }
  core::PeDirectory debug;
  if (!core::ReadPeDirectory(image, pe, kDebugDirectory, &debug)) {
    return "it has no debug directory slot";
  }
  // A slot is 8 bytes, the RVA and then the size. Slot 6 ends 168 bytes into a PE32+ optional
  // header, so it starts at 160.
  headers->debug_entry =
      pe.optional_header + core::PeDirectoryEnd(kDebugDirectory) - 8;
  for (size_t i = 0; i < pe.section_count; ++i) {
    core::PeSection read;
    Section section;
    section.header = pe.sections + kSectionHeaderSize * i;
    section.virtual_size = fields.U32(section.header + 8);
    section.characteristics = fields.U32(section.header + 36);
    // Later steps index a section's raw bytes without asking again whether the file holds them, so
    // the raw range is checked here.
    if (!core::ReadPeSection(image, pe, i, &read) || !fields.whole() ||
        read.raw_start > image.size() ||
        image.size() - read.raw_start < read.raw_size) {
      return "its section table ends early";
    }
    section.virtual_address = read.address;
    section.raw_size = read.raw_size;
    section.raw_offset = read.raw_start;
    headers->sections.push_back(section);
  }
  return "";
}

// The file offset of `size` bytes at a relative virtual address, or 0.
size_t FileOffset(const Headers& headers, uint32_t rva, uint32_t size) {
  for (const Section& section : headers.sections) {
    // The sums are 64-bit so that an RVA near 4 GB cannot wrap into range. The bound is the raw
    // size, since bytes of a section beyond it have no place in the file.
    if (rva >= section.virtual_address &&
        uint64_t{rva} + size <=
            uint64_t{section.virtual_address} + section.raw_size) {
      return section.raw_offset + (rva - section.virtual_address);
    }
  }
  return 0;
}

// The section whose zero padding holds `kMarkSize` more bytes of read-only
// data, 4-aligned, without its pages growing; nullptr when there is none.
const Section* RoomForMark(const std::string& image, const Headers& headers,
                           uint32_t* start) {
  for (const Section& section : headers.sections) {
    const uint32_t kind = section.characteristics;
    if ((kind & (kInitializedData | kReadable)) !=
            (kInitializedData | kReadable) ||
        (kind & (kWritable | kExecutable)) != 0) {
      continue;
    }
    const uint32_t at = (section.virtual_size + 3) & ~3u;
    const uint64_t end = uint64_t{at} + kMarkSize;
    const uint64_t alignment = headers.section_alignment;
    const auto pages = [&](uint64_t size) {
      return (section.virtual_address + size + alignment - 1) / alignment;
    };
    // The mark may end exactly at the raw size. For a section at 0x1000 with alignment 0x1000, a
    // virtual size of 0x101 gives at = 0x104 and end = 0x124; both sizes round up to page 2, so
    // the section takes no more memory once loaded. The search gives npos, above the limit, when
    // only zeros follow.
    if (end > section.raw_size || pages(end) != pages(section.virtual_size) ||
        image.find_first_not_of('\0', section.raw_offset + at) <
            section.raw_offset + end) {
      continue;
    }
    *start = at;
    return &section;
  }
  return nullptr;
}

std::string AddMark(std::string* image, const Headers& headers) {
  uint32_t start = 0;
  const Section* section = RoomForMark(*image, headers, &start);
  if (section == nullptr) {
    return "no read-only data section has 32 bytes of zero padding to spare";
  }
  // The same place in two forms: with the section at RVA 0x1000 and file offset 0x200, a start of
  // 0x104 is RVA 0x1104 and file offset 0x304. The entry records its flags in both forms too.
  const uint32_t entry_rva = section->virtual_address + start;
  const size_t entry = section->raw_offset + start;
  Write<uint32_t>(image, entry, 0);                       // characteristics
  Write<uint32_t>(image, entry + 4, headers.time_stamp);  // as the file's
  Write<uint32_t>(image, entry + 8, 0);                   // version 0.0
  Write<uint32_t>(image, entry + 12, kDebugTypeExDllCharacteristics);
  Write<uint32_t>(image, entry + 16, 4);
  Write<uint32_t>(image, entry + 20, entry_rva + kDebugEntrySize);
  Write<uint32_t>(image, entry + 24,
                  static_cast<uint32_t>(entry + kDebugEntrySize));
  Write<uint32_t>(image, entry + kDebugEntrySize, kCetCompat);
  // Covers the mark with the section's virtual size, so that it counts as data and no longer as
  // padding: 0x104 + 32 = 0x124.
  Write<uint32_t>(image, section->header + 8, start + kMarkSize);
  Write<uint32_t>(image, headers.debug_entry, entry_rva);
  Write<uint32_t>(image, headers.debug_entry + 4, kDebugEntrySize);
  return "";
}

// Sets the bit in the entry that the debug directory has, if it has one.
std::string SetBitOfEntry(std::string* image, const Headers& headers,
                          uint32_t rva, uint32_t size) {
  const size_t directory = FileOffset(headers, rva, size);
  if (directory == 0) return "its debug directory lies outside its sections";
  for (size_t i = 0; i + kDebugEntrySize <= size; i += kDebugEntrySize) {
    uint32_t type = 0;
    uint32_t data_size = 0;
    uint32_t data = 0;
    // These reads stay in bounds, because FileOffset found the whole directory inside a section's
    // raw data.
    Read(*image, directory + i + 12, &type);
    Read(*image, directory + i + 16, &data_size);
    Read(*image, directory + i + 24, &data);
    uint32_t flags = 0;
    if (type != kDebugTypeExDllCharacteristics) continue;
    // The flags are reached by the file offset that the entry itself gives, which may point
    // anywhere. Once this Read succeeds, the Write to the same place fits as well.
    if (data_size < 4 || !Read(*image, data, &flags)) {
      return "its extended DLL characteristics entry has no flags";
    }
    Write<uint32_t>(image, data, flags | kCetCompat);
    return "";
  }
  return "it has a debug directory already, without an extended DLL "
         "characteristics entry";
}

}  // namespace

std::string MarkCetCompatible(std::string* image) {
  Headers headers;
  if (std::string fault = ReadHeaders(*image, &headers); !fault.empty()) {
    return fault;
  }
  uint32_t debug_rva = 0;
  uint32_t debug_size = 0;
  Read(*image, headers.debug_entry, &debug_rva);
  Read(*image, headers.debug_entry + 4, &debug_size);
  std::string marked = *image;
  // The size decides, not the address. A second run finds size 28 and sets a bit that is already
  // set, where AddMark would have added another entry.
  const std::string fault =
      debug_size == 0 ? AddMark(&marked, headers)
                      : SetBitOfEntry(&marked, headers, debug_rva, debug_size);
  if (!fault.empty()) return fault;
  const size_t checksum_field = headers.optional + core::kPeChecksumField;
  uint32_t checksum = 0;
  Read(marked, checksum_field, &checksum);
  // Zero stands for no checksum and stays zero. Otherwise the sum has to come after every other
  // edit, since it covers the bytes they change.
  if (checksum != 0) {
    Write(&marked, checksum_field, core::PeChecksum(marked, checksum_field));
  }
  *image = std::move(marked);
  return "";
}

}  // namespace kiln::hardening
