#include "core/launch_data_tail.h"

#include <algorithm>

namespace kiln::core {
namespace {

// The PE format's offsets that finding the certificate table needs.
constexpr int64_t kDosMagic = 0x5A4D;         // "MZ"
constexpr int64_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr int64_t kPeOffsetField = 0x3C;
constexpr int64_t kCoffHeaderSize = 20;
constexpr int64_t kSectionHeaderSize = 40;
constexpr int64_t kPe32PlusMagic = 0x20B;
constexpr int64_t kDirectoryCountOffset = 108;
constexpr int64_t kSecurityDirectory = 4;
constexpr int64_t kDirectorySize = 8;

// Little-endian reads of the headers. A read outside them gives 0 and marks
// the headers as cut short, so that one check after all reads suffices.
class HeaderBytes {
 public:
  explicit HeaderBytes(std::string_view bytes) : bytes_(bytes) {}

  uint64_t Read(int64_t at, int64_t size) {
    if (at < 0 || at > Size() || Size() - at < size) {
      whole_ = false;
      return 0;
    }
    uint64_t value = 0;
    for (int64_t i = size; i-- > 0;) {
      value = (value << 8) | static_cast<unsigned char>(bytes_[at + i]);
    }
    return value;
  }
  int64_t U16(int64_t at) { return static_cast<int64_t>(Read(at, 2)); }
  int64_t U32(int64_t at) { return static_cast<int64_t>(Read(at, 4)); }
  int64_t Size() const { return static_cast<int64_t>(bytes_.size()); }
  bool whole() const { return whole_; }

 private:
  std::string_view bytes_;
  bool whole_ = true;
};

// Where the security directory of a PE32+ optional header lies (the launcher
// is a 64-bit program), or 0 when the optional header has none.
int64_t SecurityDirectory(HeaderBytes& bytes, int64_t optional_header,
                          int64_t optional_size) {
  const int64_t count_at = optional_header + kDirectoryCountOffset;
  const int64_t security = count_at + 4 + kSecurityDirectory * kDirectorySize;
  if (bytes.U16(optional_header) != kPe32PlusMagic ||
      bytes.U32(count_at) <= kSecurityDirectory ||
      security + kDirectorySize > optional_header + optional_size) {
    return 0;
  }
  return security;
}

// The end of the last section's bytes in the file.
int64_t ImageEnd(HeaderBytes& bytes, int64_t sections, int64_t section_count) {
  int64_t end = 0;
  for (int64_t i = 0; i < section_count; ++i) {
    const int64_t header = sections + i * kSectionHeaderSize;
    const int64_t raw_size = bytes.U32(header + 16);
    const int64_t raw_start = bytes.U32(header + 20);
    if (raw_size != 0) end = std::max(end, raw_start + raw_size);
  }
  return end;
}

int64_t DecodeLength(std::string_view field) {
  return static_cast<int64_t>(HeaderBytes(field).Read(0, kLengthFieldSize));
}

}  // namespace

LaunchDataSpan LocateLaunchData(int64_t field_end,
                                std::string_view length_field) {
  using Status = LaunchDataSpan::Status;
  LaunchDataSpan span;
  if (field_end < kLengthFieldSize) return span;
  if (length_field.size() != kLengthFieldSize) {
    span.status = Status::kFieldUnread;
    return span;
  }
  span.length = DecodeLength(length_field);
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
  HeaderBytes bytes(headers.substr(0, kHeaderBytes));
  const int64_t pe = bytes.U32(kPeOffsetField);
  if (bytes.U16(0) != kDosMagic || bytes.U32(pe) != kPeSignature) {
    return std::nullopt;
  }
  const int64_t coff = pe + 4;
  const int64_t section_count = bytes.U16(coff + 2);
  const int64_t optional_size = bytes.U16(coff + 16);
  const int64_t optional_header = coff + kCoffHeaderSize;
  const int64_t security =
      SecurityDirectory(bytes, optional_header, optional_size);
  if (security == 0) return std::nullopt;
  const int64_t table_offset = bytes.U32(security);
  const int64_t table_size = bytes.U32(security + 4);
  const int64_t image_end =
      ImageEnd(bytes, optional_header + optional_size, section_count);
  if (!bytes.whole() || table_size == 0 ||
      table_offset + table_size != file_size || table_offset < image_end) {
    return std::nullopt;
  }
  return CertificateTable{table_offset, image_end};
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
    const int64_t length = DecodeLength(before_table.substr(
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
