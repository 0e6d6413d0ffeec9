#include "core/launch_data_tail.h"

namespace kiln::core {

LaunchDataSpan LocateLaunchData(int64_t file_size,
                                std::string_view length_field) {
  using Status = LaunchDataSpan::Status;
  LaunchDataSpan span;
  if (file_size < kLengthFieldSize) return span;
  if (length_field.size() != kLengthFieldSize) {
    span.status = Status::kFieldUnread;
    return span;
  }
  uint64_t raw = 0;
  for (size_t i = kLengthFieldSize; i-- > 0;) {
    raw = (raw << 8) | static_cast<unsigned char>(length_field[i]);
  }
  span.length = static_cast<int64_t>(raw);
  span.available = file_size - kLengthFieldSize;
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
  const auto size = static_cast<int64_t>(file.size());
  const size_t field_start =
      size < kLengthFieldSize ? 0 : file.size() - kLengthFieldSize;
  return LocateLaunchData(size, file.substr(field_start));
}

}  // namespace kiln::core
