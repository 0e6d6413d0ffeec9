// The launch data at the end of a launcher copy, as the tool writes and reads
// it: entries "key=value", each ended by a NUL byte, then their byte count as
// a little-endian signed 64-bit integer, the length field. The field is the
// file's last 8 bytes, or in a signed copy the 8 bytes in front of its
// certificate table and the padding that signing put there. The field is
// found and the entries split by the launcher's own rules in core/
// (LocateLaunchData, LaunchDataReader), so the tool and the launcher cannot
// disagree about where the block or an entry ends.
#ifndef KILN_MAKER_LAUNCH_DATA_BLOCK_H_
#define KILN_MAKER_LAUNCH_DATA_BLOCK_H_

#include <string>
#include <string_view>
#include <vector>

namespace kiln::maker {

struct Entry {
  std::string key;
  std::string value;
};

// The bytes to append to a plain launcher of `image_size` bytes: as many NUL
// bytes as make the copy's size a multiple of 8 (so that signing it pads
// nothing), every entry with its NUL, then the length field. Keys and values
// must hold no NUL byte.
std::string EncodeLaunchData(const std::vector<Entry>& entries,
                             size_t image_size);

// Where the launch data of a file's bytes lies, or why there is none.
struct Tail {
  enum class Kind {
    kBlock,      // `block` holds the entry bytes
    kNoData,     // the length field is 0: a plain launcher
    kMalformed,  // `problem` says what is wrong with the length field
  };
  Kind kind = Kind::kMalformed;
  bool is_signed = false;  // it ends with a certificate table, in front of
                           // which the launch data lies
  std::string_view block;  // a view into the file's bytes
  std::string problem;
};
Tail FindLaunchData(std::string_view file);

// The entries of a block, in their order. `problem` is empty when the
// launcher would accept the block; otherwise it names the first fault, and
// `entries` holds the entries in front of it.
struct ParsedBlock {
  std::vector<Entry> entries;
  std::string problem;
};
ParsedBlock ParseLaunchData(std::string_view block);

}  // namespace kiln::maker

#endif  // KILN_MAKER_LAUNCH_DATA_BLOCK_H_
