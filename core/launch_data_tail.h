// Where the launch data lies in a launcher copy: the file ends with the
// block's byte count as a little-endian signed 64-bit integer, and the block
// lies right in front of it. The launcher and the tool that makes copies
// locate it the same way and word their own messages.
#ifndef KILN_CORE_LAUNCH_DATA_TAIL_H_
#define KILN_CORE_LAUNCH_DATA_TAIL_H_

#include <cstdint>
#include <string_view>

namespace kiln::core {

inline constexpr int64_t kLengthFieldSize = 8;

struct LaunchDataSpan {
  enum class Status {
    kBlock,        // the block is `length` bytes at `offset`
    kNoData,       // the length field is 0: a plain launcher
    kTooShort,     // `file_size` is below kLengthFieldSize
    kFieldUnread,  // the length field was not given whole
    kNegative,     // `length` is below 0
    kBeyondFile,   // `length` is more than the `available` bytes
  };
  Status status = Status::kTooShort;
  int64_t length = 0;     // the length field's value, once decoded
  int64_t available = 0;  // the bytes in front of the length field
  int64_t offset = 0;     // where the block begins (kBlock)
};

// `file_size` is the file's size (negative when unknown), `length_field` its
// last kLengthFieldSize bytes, or fewer when they could not be read.
LaunchDataSpan LocateLaunchData(int64_t file_size,
                                std::string_view length_field);

// The same for a file whose bytes are all at hand.
LaunchDataSpan LocateLaunchData(std::string_view file);

}  // namespace kiln::core

#endif  // KILN_CORE_LAUNCH_DATA_TAIL_H_
