// The floor that the MANIFEST benchmarks measure the launcher against: one
// pass over a MANIFEST's bytes that finds every line feed and each line's
// first blank, sixteen bytes at a time with the loader's own search, and
// does nothing else.
#ifndef KILN_BENCH_MANIFEST_FLOOR_H_
#define KILN_BENCH_MANIFEST_FLOOR_H_

#include <cstddef>
#include <string_view>

#include "core/byte_search.h"

namespace kiln::bench {

// The first `byte` at or after `from` in `text`, or its size.
inline size_t FindByte(std::string_view text, size_t from, char byte) {
  return core::FindFirstHit(text, from, [byte](core::Bytes16 bytes) {
    return core::Equal(bytes, byte);
  });
}

// The pass; its result, the sum of the lines' first-blank positions, is for
// the caller to keep, so that the pass is not optimised away.
inline size_t FloorPass(std::string_view text) {
  size_t blanks = 0;
  for (size_t start = 0; start < text.size();) {
    const size_t end = FindByte(text, start, '\n');
    blanks += FindByte(text.substr(0, end), start, ' ') - start;
    start = end + 1;
  }
  return blanks;
}

}  // namespace kiln::bench

#endif  // KILN_BENCH_MANIFEST_FLOOR_H_
