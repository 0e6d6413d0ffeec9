#include "core/launch_data_tail.h"

#include <algorithm>

#include "core/pe_headers.h"

namespace kiln::core {
namespace {

// The end of the last section's bytes in the file; -1 when the section
// table is cut short.
int64_t ImageEnd(std::string_view file, const PeHeaders& pe) {
  int64_t end = 0;
  PeSection section;
  for (size_t i = 0; i < pe.section_count; ++i) {
    if (!ReadPeSection(file, pe, i, &section)) return -1;
    if (section.raw_size != 0) {
      end = std::max(end, int64_t{section.raw_start} + section.raw_size);
    }
  }
  return end;
}

}  // namespace

std::string EncodeLengthField(int64_t length) {
  auto value = static_cast<uint64_t>(length);
  std::string field;
  for (int64_t i = 0; i < kLengthFieldSize; ++i, value >>= 8) {
    field += static_cast<char>(value & 0xFF);
  }
  return field;
}

int64_t DecodeLengthField(std::string_view field) {
  uint64_t value = 0;
  for (size_t i = kLengthFieldSize; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(field[i]);
  }
  return static_cast<int64_t>(value);
}

LaunchDataSpan LocateLaunchData(int64_t field_end,
                                std::string_view length_field) {
  using Status = LaunchDataSpan::Status;
  LaunchDataSpan span;
  if (field_end < kLengthFieldSize) return span;
  if (length_field.size() != kLengthFieldSize) {
    span.status = Status::kFieldUnread;
    return span;
  }
  span.length = DecodeLengthField(length_field);
  span.available = field_end - kLengthFieldSize;
  if (span.length == 0) {
    span.status = Status::kNoData;
  } else if (span.length < 0) {
    span.status = Status::kNegative;
  } else if (span.length > span.available) {
    span.status = Status::kBeyondFile;
  } else {
    span.status = Status::kBlock;
    span.offset = span.available - span.length;
  }
  return span;
}

LaunchDataSpan LocateLaunchData(std::string_view file) {
  const int64_t end = LengthFieldEnd(file);
  const int64_t field_start = std::max<int64_t>(0, end - kLengthFieldSize);
  return LocateLaunchData(end,
                          file.substr(static_cast<size_t>(field_start),
                                      static_cast<size_t>(end - field_start)));
}

std::optional<CertificateTable> FindCertificateTable(std::string_view headers,
                                                     int64_t file_size) {
  const std::string_view bytes = headers.substr(0, kHeaderBytes);
  const PeHeaders pe = ReadPeHeaders(bytes);
  // A security directory past the optional header's size is not its own.
  if (pe.status != PeHeaders::Status::kHeaders ||
      PeDirectoryEnd(kSecurityDirectory) > pe.optional_size) {
    return std::nullopt;
  }
  PeDirectory table;
  if (!ReadPeDirectory(bytes, pe, kSecurityDirectory, &table)) {
    return std::nullopt;
  }
  const int64_t image_end = ImageEnd(bytes, pe);
  if (image_end < 0 || table.size == 0 ||
      int64_t{table.address} + table.size != file_size ||
      table.address < image_end) {
    return std::nullopt;
  }
  return CertificateTable{table.address, image_end};
}

// Signing appends the table at the end and pads the file with 0 to 7 zero
// bytes in front of it to a multiple of 8, so the length field ends 0 to 7
// bytes before the table. Zeros alone cannot tell padding from the field's
// high bytes, but the length can: for the right padding p the field counts
// exactly the bytes between the image and itself. A wrong p shifts the field
// by k bytes and reads N << 8k plus entry bytes, or N >> 8k, never N - k or
// N + k, so at most one p fits. The maker writes copies whose size is a
// multiple of 8 (NUL bytes in front of the first entry, which every reader
// skips), so for them signing adds no padding and p = 0 fits. A copy with
// data of its own after the image fits no p; its field is read right in
// front of the table.
int64_t LengthFieldEnd(const CertificateTable& table,
                       std::string_view before_table) {
  const auto size = static_cast<int64_t>(before_table.size());
  for (int64_t padding = 0; padding <= kMaxSigningPadding; ++padding) {
    if (size < padding + kLengthFieldSize) break;
    if (padding > 0 && before_table[size - padding] != '\0') break;
    const int64_t field_end = table.offset - padding;
    const int64_t length = DecodeLengthField(before_table.substr(
        size - padding - kLengthFieldSize, kLengthFieldSize));
    if (length > 0 &&
        length == field_end - kLengthFieldSize - table.image_end) {
      return field_end;
    }
  }
  return table.offset;
}

int64_t LengthFieldEnd(std::string_view file) {
  const auto size = static_cast<int64_t>(file.size());
  const std::optional<CertificateTable> table =
      FindCertificateTable(file, size);
  if (!table) return size;
  const int64_t start = std::max<int64_t>(
      0, table->offset - kLengthFieldSize - kMaxSigningPadding);
  return LengthFieldEnd(
      *table, file.substr(static_cast<size_t>(start),
                          static_cast<size_t>(table->offset - start)));
}

}  // namespace kiln::core
