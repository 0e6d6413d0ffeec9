#include "maker/launcher_image.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "maker/launch_data_block.h"

namespace kiln::maker {
namespace {

// Offsets and values of the PE format that the judgement needs.
constexpr size_t kPeOffsetField = 0x3C;
constexpr size_t kCoffHeaderSize = 20;
constexpr uint16_t kMachineX8664 = 0x8664;
constexpr uint16_t kCharacteristicDll = 0x2000;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr size_t kSubsystemOffset = 68;
constexpr uint16_t kSubsystemConsole = 3;
constexpr size_t kDirectoryCountOffset = 108;
constexpr size_t kDirectoriesOffset = 112;
constexpr uint32_t kResourceDirectory = 2;
constexpr size_t kSectionHeaderSize = 40;
constexpr uint32_t kVersionResourceType = 16;
constexpr uint32_t kSubdirectoryBit = 0x80000000;

// What the launcher's version resource says of it.
constexpr std::u16string_view kOriginalFilename = u"launcher.exe";
constexpr std::u16string_view kProductName = u"kiln native launchers";

// Little-endian reads that fail instead of reading past the end.
class Bytes {
 public:
  explicit Bytes(std::string_view bytes) : bytes_(bytes) {}

  std::optional<uint32_t> Read(size_t at, size_t size) const {
    if (at > bytes_.size() || bytes_.size() - at < size) return std::nullopt;
    uint32_t value = 0;
    for (size_t i = size; i-- > 0;) {
      value = (value << 8) | static_cast<uint8_t>(bytes_[at + i]);
    }
    return value;
  }
  std::optional<uint32_t> U16(size_t at) const { return Read(at, 2); }
  std::optional<uint32_t> U32(size_t at) const { return Read(at, 4); }
  std::string_view Slice(size_t at, size_t size) const {
    if (at > bytes_.size() || bytes_.size() - at < size) return {};
    return bytes_.substr(at, size);
  }

 private:
  std::string_view bytes_;
};

struct Image {
  Bytes bytes;
  size_t sections = 0;  // offset of the section table
  size_t section_count = 0;
  size_t optional_header = 0;
};

// The file offset of a relative virtual address, through the section that
// holds it.
std::optional<size_t> FileOffset(const Image& image, uint32_t address) {
  for (size_t i = 0; i < image.section_count; ++i) {
    const size_t header = image.sections + i * kSectionHeaderSize;
    const auto start = image.bytes.U32(header + 12);
    const auto raw_size = image.bytes.U32(header + 16);
    const auto raw_start = image.bytes.U32(header + 20);
    if (!start || !raw_size || !raw_start) return std::nullopt;
    if (address >= *start && address - *start < *raw_size) {
      return size_t{*raw_start} + (address - *start);
    }
  }
  return std::nullopt;
}

// The offset (within the resource section) that the entry of `directory`
// with the numeric id `id` points to; any id when `id` is empty.
std::optional<uint32_t> DirectoryEntry(const Bytes& resources,
                                       uint32_t directory,
                                       std::optional<uint32_t> id) {
  const auto named = resources.U16(directory + 12);
  const auto numbered = resources.U16(directory + 14);
  if (!named || !numbered) return std::nullopt;
  for (uint32_t i = 0; i < *named + *numbered; ++i) {
    const auto name = resources.U32(directory + 16 + i * 8);
    const auto target = resources.U32(directory + 20 + i * 8);
    if (!name || !target) return std::nullopt;
    if (!id || *name == *id) return *target;
  }
  return std::nullopt;
}

// The bytes of the first version resource, empty when there is none.
std::string_view VersionResource(const Image& image) {
  const size_t directories = image.optional_header + kDirectoriesOffset;
  const auto count =
      image.bytes.U32(image.optional_header + kDirectoryCountOffset);
  if (!count || *count <= kResourceDirectory) return {};
  const auto address = image.bytes.U32(directories + kResourceDirectory * 8);
  const auto size = image.bytes.U32(directories + kResourceDirectory * 8 + 4);
  if (!address || !size || *address == 0) return {};
  const auto offset = FileOffset(image, *address);
  if (!offset) return {};
  const Bytes resources(image.bytes.Slice(*offset, *size));
  // Type, then name, then language: the first two lead to directories.
  auto level = DirectoryEntry(resources, 0, kVersionResourceType);
  for (int depth = 0; depth < 2; ++depth) {
    if (!level || (*level & kSubdirectoryBit) == 0) return {};
    level = DirectoryEntry(resources, *level & ~kSubdirectoryBit, {});
  }
  if (!level || (*level & kSubdirectoryBit) != 0) return {};
  const auto data_address = resources.U32(*level);
  const auto data_size = resources.U32(*level + 4);
  if (!data_address || !data_size) return {};
  const auto data = FileOffset(image, *data_address);
  return data ? image.bytes.Slice(*data, *data_size) : std::string_view();
}

size_t AlignedTo4(size_t offset) { return (offset + 3) & ~size_t{3}; }

// The UTF-16 text at `at`, up to its NUL; false when it has none.
bool ReadText(const Bytes& bytes, size_t at, size_t end, std::u16string* text) {
  text->clear();
  for (; at + 2 <= end; at += 2) {
    const auto unit = bytes.U16(at);
    if (!unit) return false;
    if (*unit == 0) return true;
    text->push_back(static_cast<char16_t>(*unit));
  }
  return false;
}

// Whether the version-resource node at `at` (ending at or before `end`), or
// one below it, is a string `key` with the text `value`. Each node is its
// length, its value's length, its type, its key, then its value and its
// children, each aligned to 4 bytes.
bool HasVersionString(const Bytes& bytes, size_t at, size_t end,
                      std::u16string_view key, std::u16string_view value,
                      int depth) {
  const auto length = bytes.U16(at);
  const auto value_length = bytes.U16(at + 2);
  const auto type = bytes.U16(at + 4);
  if (!length || !value_length || !type || *length < 6 || depth > 4) {
    return false;
  }
  end = std::min(end, at + *length);
  std::u16string name;
  if (!ReadText(bytes, at + 6, end, &name)) return false;
  const size_t value_start = AlignedTo4(at + 6 + (name.size() + 1) * 2);
  const size_t value_bytes = *type == 1 ? *value_length * 2 : *value_length;
  if (name == key && *type == 1) {
    std::u16string text;
    return ReadText(bytes, value_start,
                    std::min(end, value_start + value_bytes), &text) &&
           text == value;
  }
  for (size_t child = AlignedTo4(value_start + value_bytes);
       child + 6 <= end;) {
    if (HasVersionString(bytes, child, end, key, value, depth + 1)) {
      return true;
    }
    const auto child_length = bytes.U16(child);
    if (!child_length || *child_length == 0) return false;
    child = AlignedTo4(child + *child_length);
  }
  return false;
}

bool IsTheLauncher(std::string_view version) {
  const Bytes bytes(version);
  return HasVersionString(bytes, 0, version.size(), u"OriginalFilename",
                          kOriginalFilename, 0) &&
         HasVersionString(bytes, 0, version.size(), u"ProductName",
                          kProductName, 0);
}

// Why the PE headers are not those of a 64-bit console program, or empty.
std::string WhatImageIsNot(std::string_view file, Image* image) {
  const Bytes& bytes = image->bytes;
  const auto pe = bytes.U32(kPeOffsetField);
  if (!file.starts_with("MZ") || !pe ||
      bytes.Slice(*pe, 4) != std::string_view("PE\0\0", 4)) {
    return "not a Windows program";
  }
  const size_t coff = *pe + 4;
  const auto machine = bytes.U16(coff);
  const auto section_count = bytes.U16(coff + 2);
  const auto optional_size = bytes.U16(coff + 16);
  const auto characteristics = bytes.U16(coff + 18);
  const auto magic = bytes.U16(coff + kCoffHeaderSize);
  const auto subsystem = bytes.U16(coff + kCoffHeaderSize + kSubsystemOffset);
  if (!machine || !section_count || !optional_size || !characteristics ||
      !magic || !subsystem) {
    return "not a Windows program (its headers are cut short)";
  }
  if ((*characteristics & kCharacteristicDll) != 0) return "a DLL";
  if (*machine != kMachineX8664 || *magic != kPe32PlusMagic) {
    return "a Windows program for another processor than 64-bit x86";
  }
  if (*subsystem != kSubsystemConsole) {
    return "a Windows program, but not a console program";
  }
  image->optional_header = coff + kCoffHeaderSize;
  image->sections = image->optional_header + *optional_size;
  image->section_count = *section_count;
  return {};
}

}  // namespace

std::string WhatIsNotAPlainLauncher(std::string_view file) {
  Image image{Bytes(file)};
  if (std::string what = WhatImageIsNot(file, &image); !what.empty()) {
    return what;
  }
  if (!IsTheLauncher(VersionResource(image))) {
    return "a 64-bit Windows console program, but not the launcher (its "
           "version resource does not name launcher.exe of the kiln native "
           "launchers)";
  }
  const Tail tail = FindLaunchData(file);
  switch (tail.kind) {
    case Tail::Kind::kNoData:
      return {};
    case Tail::Kind::kBlock:
      return "already a launcher copy with " +
             std::to_string(tail.block.size()) + " bytes of launch data";
    case Tail::Kind::kMalformed:
      break;
  }
  return "the launcher with something appended that is no launch data (" +
         tail.problem + ")";
}

}  // namespace kiln::maker
