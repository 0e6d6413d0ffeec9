// The launch-data splitter agrees with splitting the block the simple way:
// cut it at every NUL, let one final NUL end the last entry, skip the empty
// pieces in front of an entry, and take empty pieces at the end as one empty
// entry; each piece is key "=" value, split at its first "=". Compared up to
// the first fault, where readers stop.
//
// Input: the block.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/launch_data_reader.h"
#include "fuzz/check.h"
#include "fuzz/fuzz_input.h"

namespace kiln::fuzz {
namespace {

using core::LaunchDataEntry;
using core::LaunchDataReader;
using Result = LaunchDataReader::Result;

struct Piece {
  Result result;
  std::string_view text, key, value;
};

std::vector<Piece> SplitSimply(std::string_view block) {
  std::vector<std::string_view> pieces = SplitAtNul(block);
  if (block.ends_with('\0')) pieces.pop_back();  // the last entry's NUL
  if (block.empty()) pieces.clear();
  std::vector<Piece> entries;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view piece = pieces[i];
    if (piece.empty()) {
      bool more = false;
      for (size_t k = i + 1; k < pieces.size(); ++k) more |= !pieces[k].empty();
      if (more) continue;
    }
    const size_t equal_sign = piece.find('=');
    if (equal_sign == std::string_view::npos) {
      entries.push_back({Result::kNoEqualSign, piece, {}, {}});
      break;
    }
    if (equal_sign == 0) {
      entries.push_back({Result::kEmptyKey, piece, {}, {}});
      break;
    }
    entries.push_back({Result::kEntry, piece, piece.substr(0, equal_sign),
                       piece.substr(equal_sign + 1)});
  }
  if (entries.empty() || entries.back().result == Result::kEntry) {
    entries.push_back({Result::kEnd, {}, {}, {}});
  }
  return entries;
}

// Views must lie where the reference's do: compared by position too.
bool Same(std::string_view a, std::string_view b) {
  return a == b && (a.empty() || a.data() == b.data());
}

}  // namespace
}  // namespace kiln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kiln::fuzz;
  const std::string_view block(reinterpret_cast<const char*>(data), size);
  const std::vector<Piece> expected = SplitSimply(block);
  LaunchDataReader reader(block);
  for (size_t i = 0; i < expected.size(); ++i) {
    LaunchDataEntry entry;
    const Result result = reader.Next(&entry);
    const Piece& piece = expected[i];
    // Built only for a report: Shown is costly.
    const auto what = [&] {
      return Shown(block) + " entry " + std::to_string(i);
    };
    KILN_FUZZ_CHECK(
        result == piece.result,
        what() + " result " + std::to_string(static_cast<int>(result)));
    if (result == Result::kEnd) break;
    KILN_FUZZ_CHECK(Same(entry.text, piece.text),
                    what() + " text " + Shown(entry.text));
    if (result != Result::kEntry) break;
    KILN_FUZZ_CHECK(
        Same(entry.key, piece.key) && Same(entry.value, piece.value),
        what() + " key " + Shown(entry.key) + " value " + Shown(entry.value));
  }
  if (expected.back().result == Result::kEnd) {
    LaunchDataEntry entry;
    KILN_FUZZ_CHECK(reader.Next(&entry) == Result::kEnd, Shown(block));
  }
  return 0;
}
