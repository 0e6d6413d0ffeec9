#include "maker/launcher_image.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/pe_headers.h"
#include "maker/launch_data_block.h"
#include "maker/sha256.h"

namespace kiln::maker {
namespace {

using core::LittleEndianReader;
using core::PeHeaders;

constexpr uint32_t kVersionResourceType = 16;
constexpr uint32_t kSubdirectoryBit = 0x80000000;

// What the launcher's version resource says of it.
constexpr std::u16string_view kOriginalFilename = u"launcher.exe";
constexpr std::u16string_view kProductName = u"kiln native launchers";

// The file offset of a relative virtual address, through the section that
// holds it.
std::optional<size_t> FileOffset(std::string_view file,
                                 const PeHeaders& headers, uint32_t address) {
  core::PeSection section;
  for (size_t i = 0; i < headers.section_count; ++i) {
    if (!core::ReadPeSection(file, headers, i, &section)) return std::nullopt;
    if (address >= section.address &&
        address - section.address < section.raw_size) {
      return size_t{section.raw_start} + (address - section.address);
    }
  }
  return std::nullopt;
}

// The offset (within the resource section) that the entry of `directory`
// with the numeric id `id` points to; any id when `id` is empty.
std::optional<uint32_t> DirectoryEntry(std::string_view resources,
                                       uint32_t directory,
                                       std::optional<uint32_t> id) {
  LittleEndianReader fields(resources);
  const uint32_t named = fields.U16(directory + 12);
  const uint32_t numbered = fields.U16(directory + 14);
  if (!fields.whole()) return std::nullopt;
  for (uint32_t i = 0; i < named + numbered; ++i) {
    const uint32_t name = fields.U32(directory + 16 + i * 8);
    const uint32_t target = fields.U32(directory + 20 + i * 8);
    if (!fields.whole()) return std::nullopt;
    if (!id || name == *id) return target;
  }
  return std::nullopt;
}

// The bytes of the first version resource, empty when there is none.
std::string_view VersionResource(std::string_view file,
                                 const PeHeaders& headers) {
  core::PeDirectory directory;
  if (!core::ReadPeDirectory(file, headers, core::kResourceDirectory,
                             &directory) ||
      directory.address == 0) {
    return {};
  }
  const auto offset = FileOffset(file, headers, directory.address);
  if (!offset) return {};
  const std::string_view resources =
      core::BytesAt(file, *offset, directory.size);
  // Type, then name, then language: the first two lead to directories.
  auto level = DirectoryEntry(resources, 0, kVersionResourceType);
  for (int depth = 0; depth < 2; ++depth) {
    if (!level || (*level & kSubdirectoryBit) == 0) return {};
    level = DirectoryEntry(resources, *level & ~kSubdirectoryBit, {});
  }
  if (!level || (*level & kSubdirectoryBit) != 0) return {};
  LittleEndianReader entry(resources);
  const uint32_t data_address = entry.U32(*level);
  const uint32_t data_size = entry.U32(*level + 4);
  if (!entry.whole()) return {};
  const auto data = FileOffset(file, headers, data_address);
  return data ? core::BytesAt(file, *data, data_size) : std::string_view();
}

size_t AlignedTo4(size_t offset) { return (offset + 3) & ~size_t{3}; }

// The UTF-16 text at `at`, up to its NUL; false when it has none.
bool ReadText(std::string_view bytes, size_t at, size_t end,
              std::u16string* text) {
  text->clear();
  LittleEndianReader units(bytes);
  for (; at + 2 <= end; at += 2) {
    const uint32_t unit = units.U16(at);
    if (!units.whole()) return false;
    if (unit == 0) return true;
    text->push_back(static_cast<char16_t>(unit));
  }
  return false;
}

// Whether the version-resource node at `at` (ending at or before `end`), or
// one below it, is a string `key` with the text `value`. Each node is its
// length, its value's length, its type, its key, then its value and its
// children, each aligned to 4 bytes.
bool HasVersionString(std::string_view bytes, size_t at, size_t end,
                      std::u16string_view key, std::u16string_view value,
                      int depth) {
  LittleEndianReader fields(bytes);
  const uint32_t length = fields.U16(at);
  const uint32_t value_length = fields.U16(at + 2);
  const uint32_t type = fields.U16(at + 4);
  if (!fields.whole() || length < 6 || depth > 4) return false;
  end = std::min(end, at + length);
  std::u16string name;
  if (!ReadText(bytes, at + 6, end, &name)) return false;
  const size_t value_start = AlignedTo4(at + 6 + (name.size() + 1) * 2);
  const size_t value_bytes = type == 1 ? value_length * 2 : value_length;
  if (name == key && type == 1) {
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
    const uint32_t child_length = fields.U16(child);
    if (!fields.whole() || child_length == 0) return false;
    child = AlignedTo4(child + child_length);
  }
  return false;
}

bool IsTheLauncher(std::string_view version) {
  return HasVersionString(version, 0, version.size(), u"OriginalFilename",
                          kOriginalFilename, 0) &&
         HasVersionString(version, 0, version.size(), u"ProductName",
                          kProductName, 0);
}

// Why the PE headers are not those of a 64-bit console program, or empty.
std::string WhatHeadersAreNot(const PeHeaders& headers) {
  switch (headers.status) {
    case PeHeaders::Status::kNotPe:
      return "not a Windows program";
    case PeHeaders::Status::kCutShort:
      return "not a Windows program (its headers are cut short)";
    case PeHeaders::Status::kHeaders:
      break;
  }
  if ((headers.characteristics & PeHeaders::kDll) != 0) {
    return "a DLL";
  }
  if (headers.machine != PeHeaders::kMachineX8664 ||
      headers.magic != PeHeaders::kPe32PlusMagic) {
    return "a Windows program for another processor than 64-bit x86";
  }
  if (headers.subsystem != PeHeaders::kConsole) {
    return "a Windows program, but not a console program";
  }
  return {};
}

}  // namespace

std::string WhatIsNotAPlainLauncher(std::string_view file) {
  const PeHeaders headers = core::ReadPeHeaders(file);
  if (std::string what = WhatHeadersAreNot(headers); !what.empty()) {
    return what;
  }
  if (!IsTheLauncher(VersionResource(file, headers))) {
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

namespace {

// Where the image that was signed ends in `file`, whose certificate table
// is `table`; empty, or why it cannot be told.
std::string FindSignedImage(std::string_view file, const PeHeaders& headers,
                            const core::PeDirectory& table, size_t* image_end) {
  *image_end = 0;
  for (size_t i = 0; i < headers.section_count; ++i) {
    core::PeSection section;
    if (!core::ReadPeSection(file, headers, i, &section)) {
      return "its section table is cut short";
    }
    *image_end =
        std::max(*image_end, size_t{section.raw_start} + section.raw_size);
  }
  if (*image_end < headers.optional_header +
                       core::PeDirectoryEnd(core::kSecurityDirectory)) {
    return "its sections end inside its headers";
  }
  if (size_t{table.address} + table.size != file.size()) {
    return "its certificate table does not end the file";
  }
  // Signing pads the image to a multiple of 8 bytes in front of the table.
  constexpr size_t kMostPadding = 7;
  const std::string_view padding =
      core::BytesAt(file, *image_end, size_t{table.address} - *image_end);
  if (table.address < *image_end || padding.size() > kMostPadding ||
      padding.find_first_not_of('\0') != std::string_view::npos) {
    return "its certificate table does not follow its sections with 0 to 7 "
           "zero bytes between them";
  }
  return "";
}

}  // namespace

Unsigning RemoveSignature(std::string_view launcher_sha256, std::string* file) {
  const PeHeaders headers = core::ReadPeHeaders(*file);
  core::PeDirectory table;
  if (headers.status != PeHeaders::Status::kHeaders ||
      !core::ReadPeDirectory(*file, headers, core::kSecurityDirectory,
                             &table) ||
      (table.address == 0 && table.size == 0)) {
    return {};
  }
  size_t image_end = 0;
  if (std::string problem = FindSignedImage(*file, headers, table, &image_end);
      !problem.empty()) {
    return {true, std::move(problem)};
  }
  std::string image = file->substr(0, image_end);
  image.replace(headers.optional_header +
                    core::PeDirectoryEnd(core::kSecurityDirectory) - 8,
                8, 8, '\0');
  const size_t checksum_field =
      headers.optional_header + core::kPeChecksumField;
  for (const bool with_checksum : {true, false}) {
    const uint32_t checksum =
        with_checksum ? core::PeChecksum(image, checksum_field) : 0;
    for (size_t i = 0; i < 4; ++i) {
      image[checksum_field + i] = static_cast<char>(checksum >> (8 * i));
    }
    if (Sha256Hex(image) == launcher_sha256) {
      *file = std::move(image);
      return {true, ""};
    }
  }
  return {true,
          "what signing left of the launcher is not the launcher.exe that "
          "this launcher-maker was built with"};
}

}  // namespace kiln::maker
