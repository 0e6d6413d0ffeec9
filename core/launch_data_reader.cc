#include "core/launch_data_reader.h"

namespace kiln::core {

LaunchDataReader::Result LaunchDataReader::Next(LaunchDataEntry* entry) {
  if (pos_ >= block_.size()) return Result::kEnd;
  while (pos_ < block_.size() && block_[pos_] == '\0') ++pos_;
  // Running into the end here leaves an empty entry: NUL bytes after the last
  // entry are malformed, not padding.
  const size_t start = pos_;
  size_t equal_sign = std::string_view::npos;
  for (; pos_ < block_.size() && block_[pos_] != '\0'; ++pos_) {
    if (block_[pos_] == '=' && equal_sign == std::string_view::npos) {
      equal_sign = pos_;
    }
  }
  entry->text = block_.substr(start, pos_ - start);
  ++pos_;  // past the entry's NUL
  if (equal_sign == std::string_view::npos) return Result::kNoEqualSign;
  if (equal_sign == start) return Result::kEmptyKey;
  entry->key = block_.substr(start, equal_sign - start);
  entry->value = entry->text.substr(equal_sign - start + 1);
  return Result::kEntry;
}

}  // namespace kiln::core
