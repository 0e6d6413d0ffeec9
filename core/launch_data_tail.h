// Where the launch data lies in a launcher copy: the block's byte count as a
// little-endian signed 64-bit integer ends the copy, and the block lies right
// in front of it. A signed copy carries its certificate table after that, so
// there the length field ends where the table begins. The launcher and the
// tool that makes copies locate it the same way and word their own messages.
#ifndef KILN_CORE_LAUNCH_DATA_TAIL_H_
#define KILN_CORE_LAUNCH_DATA_TAIL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiln::core {

inline constexpr int64_t kLengthFieldSize = 8;

// The length field that counts `length` bytes: kLengthFieldSize bytes,
// least significant first, negative numbers in two's complement.
std::string EncodeLengthField(int64_t length);

// The count in a length field; `field` holds kLengthFieldSize bytes.
int64_t DecodeLengthField(std::string_view field);

// Signing pads the copy with up to this many zero bytes so that the
// certificate table starts at a multiple of 8.
inline constexpr int64_t kMaxSigningPadding = 7;

// The part of a file's start in which its PE headers must lie for it to be
// taken as signed.
inline constexpr int64_t kHeaderBytes = 4096;

struct LaunchDataSpan {
  enum class Status {
    kBlock,        // the block is `length` bytes at `offset`
    kNoData,       // the length field is 0: a plain launcher
    kTooShort,     // the length field would begin before the file
    kFieldUnread,  // the length field was not given whole
    kNegative,     // `length` is below 0
    kBeyondFile,   // `length` is more than the `available` bytes
  };
  Status status = Status::kTooShort;
  int64_t length = 0;     // the length field's value, once decoded
  int64_t available = 0;  // the bytes in front of the length field
  int64_t offset = 0;     // where the block begins (kBlock)
};

// `field_end` is where the length field ends (the file's size, or
// LengthFieldEnd of a signed copy; negative when unknown), `length_field` the
// kLengthFieldSize bytes in front of it, or fewer when they could not be read.
LaunchDataSpan LocateLaunchData(int64_t field_end,
                                std::string_view length_field);

// The same for a file whose bytes are all at hand, signed or not.
LaunchDataSpan LocateLaunchData(std::string_view file);

// What the PE headers of a signed file say.
struct CertificateTable {
  int64_t offset = 0;     // where the table begins; it ends with the file
  int64_t image_end = 0;  // where the sections' bytes end
};

// The certificate table of a file of `file_size` bytes whose first bytes are
// `headers` (at most kHeaderBytes are looked at), when its PE security
// directory names a table that ends exactly at the end of the file. Nothing
// for an unsigned file, for one with bytes after its table, and for headers
// that are cut short or contradict themselves.
std::optional<CertificateTable> FindCertificateTable(std::string_view headers,
                                                     int64_t file_size);

// Where the length field of a signed copy ends. `before_table` holds the
// bytes in front of the table, up to kLengthFieldSize + kMaxSigningPadding.
int64_t LengthFieldEnd(const CertificateTable& table,
                       std::string_view before_table);

// Where the length field ends in a file whose bytes are all at hand.
int64_t LengthFieldEnd(std::string_view file);

}  // namespace kiln::core

#endif  // KILN_CORE_LAUNCH_DATA_TAIL_H_
