// Splitting of a launch-data block into key=value entries, shared by the
// launcher and the tool that makes copies.
//
// A block is a run of entries, each a run of non-NUL bytes "key=value" ended
// by one NUL (optional after the last entry). NUL bytes in front of an entry
// are skipped; NUL bytes after the last entry leave an empty entry, which is
// malformed.
#ifndef KILN_CORE_LAUNCH_DATA_READER_H_
#define KILN_CORE_LAUNCH_DATA_READER_H_

#include <string_view>

namespace kiln::core {

struct LaunchDataEntry {
  std::string_view text;   // the whole entry
  std::string_view key;    // before the first "="
  std::string_view value;  // after the first "="
};

class LaunchDataReader {
 public:
  enum class Result {
    kEntry,        // `entry` holds the next entry
    kEnd,          // the block is exhausted
    kNoEqualSign,  // `entry.text` holds the entry without "="
    kEmptyKey,     // `entry.text` holds the entry that begins with "="
  };

  explicit LaunchDataReader(std::string_view block) : block_(block) {}

  Result Next(LaunchDataEntry* entry);

 private:
  std::string_view block_;
  size_t pos_ = 0;
};

}  // namespace kiln::core

#endif  // KILN_CORE_LAUNCH_DATA_READER_H_
