// Where the launch data lies. On any bytes: the locator stays inside them
// (each piece it is given is a buffer of exactly that size), a block it
// names lies whole in front of the length field that counts it, and reading
// the file in pieces, as the launcher does, gives what reading it whole
// gives. On a synthetic copy built from the input (a PE image with its
// sections, a block, its length field), unsigned and then signed with any
// padding and table: exactly the block that was put there.
//
// Input: any file's bytes; the same bytes also give the synthetic copy's
// layout and block.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/launch_data_tail.h"
#include "fuzz/check.h"

namespace kiln::fuzz {
namespace {

using core::CertificateTable;
using core::kLengthFieldSize;
using core::LaunchDataSpan;
using Status = LaunchDataSpan::Status;

// A copy of bytes in a heap block of exactly their size: a read past them
// is a sanitizer report, not a read of whatever follows.
class ExactBytes {
 public:
  explicit ExactBytes(std::string_view bytes)
      : bytes_(std::make_unique<char[]>(bytes.size())), size_(bytes.size()) {
    std::copy(bytes.begin(), bytes.end(), bytes_.get());
  }
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_;
};

// Up to `count` bytes in front of `end`, as the launcher reads them.
ExactBytes BytesBefore(std::string_view file, int64_t end, int64_t count) {
  count = std::clamp<int64_t>(count, 0, end);
  return ExactBytes(file.substr(static_cast<size_t>(end - count),
                                static_cast<size_t>(count)));
}

int64_t LittleEndian(std::string_view bytes) {
  uint64_t value = 0;
  for (size_t i = bytes.size(); i-- > 0;) {
    value = value << 8 | static_cast<uint8_t>(bytes[i]);
  }
  return static_cast<int64_t>(value);
}

std::string ShownSpan(const LaunchDataSpan& span) {
  return "status " + std::to_string(static_cast<int>(span.status)) +
         " length " + std::to_string(span.length) + " available " +
         std::to_string(span.available) + " offset " +
         std::to_string(span.offset);
}

bool operator==(const LaunchDataSpan& a, const LaunchDataSpan& b) {
  return a.status == b.status && a.length == b.length &&
         a.available == b.available && a.offset == b.offset;
}

// What the locator says of any file, read whole and in pieces.
LaunchDataSpan CheckAnyFile(std::string_view file) {
  const auto size = static_cast<int64_t>(file.size());
  const ExactBytes whole(file);
  const LaunchDataSpan span = core::LocateLaunchData(whole.view());
  const int64_t field_end = core::LengthFieldEnd(whole.view());

  const ExactBytes headers(file.substr(0, core::kHeaderBytes));
  const std::optional<CertificateTable> table =
      core::FindCertificateTable(headers.view(), size);
  KILN_FUZZ_CHECK(
      table.has_value() ==
          core::FindCertificateTable(whole.view(), size).has_value(),
      "only the first kHeaderBytes count");
  int64_t end = size;
  if (table) {
    KILN_FUZZ_CHECK(table->image_end <= table->offset && table->offset < size,
                    "table at " + std::to_string(table->offset));
    KILN_FUZZ_CHECK(!core::FindCertificateTable(headers.view(), size + 1),
                    "a table must end with the file");
    const ExactBytes before_table = BytesBefore(
        file, table->offset, kLengthFieldSize + core::kMaxSigningPadding);
    end = core::LengthFieldEnd(*table, before_table.view());
    KILN_FUZZ_CHECK(
        end <= table->offset && end >= table->offset - core::kMaxSigningPadding,
        "field end " + std::to_string(end));
  }
  KILN_FUZZ_CHECK(end == field_end, "field end " + std::to_string(end) +
                                        " whole " + std::to_string(field_end));
  const ExactBytes field = BytesBefore(file, end, kLengthFieldSize);
  const LaunchDataSpan in_pieces = core::LocateLaunchData(end, field.view());
  KILN_FUZZ_CHECK(span == in_pieces,
                  ShownSpan(span) + " in pieces " + ShownSpan(in_pieces));
  if (span.status == Status::kBlock) {
    KILN_FUZZ_CHECK(span.length > 0 && span.offset >= 0 &&
                        span.offset + span.length + kLengthFieldSize == end &&
                        span.length == LittleEndian(field.view()),
                    ShownSpan(span));
  }
  return span;
}

void Put(std::string* bytes, size_t at, uint64_t value, size_t size) {
  for (size_t i = 0; i < size; ++i, value >>= 8) {
    (*bytes)[at + i] = static_cast<char>(value & 0xFF);
  }
}

// The layout of a synthetic copy's PE image.
constexpr size_t kHeadersEnd = 0x400;
constexpr size_t kPe32PlusMagic = 0x20B;
constexpr size_t kSecurityDirectoryAt = 112 + 4 * 8;  // in the optional header

struct Image {
  std::string bytes;
  size_t security = 0;  // where its security directory lies
};

// Headers at a place and of a size the input chooses, and up to eight
// sections, some empty, laid out one after the other from the end of the
// headers, listed in either order.
Image MakeImage(FuzzedDataProvider& input) {
  const size_t pe = 0x40 + 8 * input.ConsumeIntegralInRange<size_t>(0, 32);
  const size_t optional_size =
      input.ConsumeIntegralInRange<size_t>(kSecurityDirectoryAt + 8, 320);
  const size_t section_count = input.ConsumeIntegralInRange<size_t>(1, 8);
  const size_t optional_header = pe + 4 + 20;
  const size_t sections = optional_header + optional_size;
  Image image;
  image.bytes.assign(kHeadersEnd, '\0');
  image.bytes.replace(0, 2, "MZ");
  Put(&image.bytes, 0x3C, pe, 4);
  image.bytes.replace(pe, 4, std::string("PE\0\0", 4));
  Put(&image.bytes, pe + 4, 0x8664, 2);
  Put(&image.bytes, pe + 6, section_count, 2);
  Put(&image.bytes, pe + 20, optional_size, 2);
  Put(&image.bytes, optional_header, kPe32PlusMagic, 2);
  Put(&image.bytes, optional_header + 108,
      input.ConsumeIntegralInRange<uint32_t>(5, 16), 4);
  image.security = optional_header + kSecurityDirectoryAt;
  const bool backwards = input.ConsumeBool();
  size_t raw_end = kHeadersEnd;
  for (size_t n = 0; n < section_count; ++n) {
    const size_t i = backwards ? section_count - 1 - n : n;
    const size_t header = sections + i * 40;
    // The first bytes after the headers belong to a section: the image
    // carries no data of its own after its sections.
    const size_t raw_size =
        input.ConsumeIntegralInRange<size_t>(n == 0 ? 1 : 0, 0x300);
    // An empty section's start counts for nothing, whatever it is.
    const size_t raw_start =
        raw_size == 0 ? input.ConsumeIntegral<uint32_t>() : raw_end;
    Put(&image.bytes, header + 16, raw_size, 4);
    Put(&image.bytes, header + 20, raw_start, 4);
    raw_end += raw_size;
  }
  image.bytes.resize(raw_end, '\x90');
  return image;
}

// What signing does: zero bytes up to a multiple of 8, then a certificate
// table recorded in the security directory.
std::string Signed(std::string copy, size_t security, std::string_view table) {
  copy.resize((copy.size() + 7) / 8 * 8, '\0');
  Put(&copy, security, copy.size(), 4);
  Put(&copy, security + 4, table.size(), 4);
  return copy.append(table);
}

void CheckSyntheticCopy(FuzzedDataProvider& input) {
  const Image image = MakeImage(input);
  std::string block = input.ConsumeRandomLengthString(600);
  if (block.empty()) block = "a=b";
  // As launcher-maker writes it: NUL bytes in front so that the copy's size
  // is a multiple of 8, which signing then pads not at all.
  if (input.ConsumeBool()) {
    const size_t size = image.bytes.size() + block.size() + kLengthFieldSize;
    block.insert(0, (8 - size % 8) % 8, '\0');
  }
  std::string table = input.ConsumeRandomLengthString(64);
  if (table.empty()) table = "0";
  std::string field(kLengthFieldSize, '\0');
  Put(&field, 0, block.size(), kLengthFieldSize);
  const std::string copy = image.bytes + block + field;
  const std::string signed_copy = Signed(copy, image.security, table);

  const std::string what = "image of " + std::to_string(image.bytes.size()) +
                           " bytes, block of " + std::to_string(block.size()) +
                           ", table of " + std::to_string(table.size());
  for (const std::string* file : {&copy, &signed_copy}) {
    const LaunchDataSpan span = CheckAnyFile(*file);
    KILN_FUZZ_CHECK(
        span.status == Status::kBlock &&
            span.offset == static_cast<int64_t>(image.bytes.size()) &&
            span.length == static_cast<int64_t>(block.size()),
        what + (file == &copy ? ", unsigned: " : ", signed: ") +
            ShownSpan(span));
  }
  const std::optional<CertificateTable> certificates =
      core::FindCertificateTable(signed_copy,
                                 static_cast<int64_t>(signed_copy.size()));
  KILN_FUZZ_CHECK(certificates && certificates->image_end ==
                                      static_cast<int64_t>(image.bytes.size()),
                  what);
}

}  // namespace
}  // namespace kiln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kiln::fuzz::CheckAnyFile(
      std::string_view(reinterpret_cast<const char*>(data), size));
  FuzzedDataProvider input(data, size);
  kiln::fuzz::CheckSyntheticCopy(input);
  return 0;
}
