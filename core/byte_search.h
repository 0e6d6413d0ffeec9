// Byte searches over texts of many MB, sixteen bytes at a time: a MANIFEST is
// mapped and passed over whole on every launch.
#ifndef KILN_CORE_BYTE_SEARCH_H_
#define KILN_CORE_BYTE_SEARCH_H_

#include <emmintrin.h>

#include <bit>
#include <cstring>
#include <string_view>

namespace kiln::core {

using Bytes16 = __m128i;

inline Bytes16 Each(char byte) { return _mm_set1_epi8(byte); }

// 0xFF for each byte of `bytes` equal to `byte`, else 0.
inline Bytes16 Equal(Bytes16 bytes, char byte) {
  return _mm_cmpeq_epi8(bytes, Each(byte));
}

// The first byte at or after `from` whose byte of `hits(sixteen bytes)` has
// its high bit set, or the text's size.
template <typename Hits>
[[gnu::always_inline]] inline size_t FindFirstHit(std::string_view text,
                                                  size_t from,
                                                  const Hits& hits) {
  for (; from + 16 <= text.size(); from += 16) {
    const Bytes16 bytes =
        _mm_loadu_si128(reinterpret_cast<const Bytes16*>(text.data() + from));
    const unsigned mask = _mm_movemask_epi8(hits(bytes));
    if (mask != 0) return from + std::countr_zero(mask);
  }
  if (from >= text.size()) return text.size();
  // The last bytes, copied: reading past the text may leave its memory.
  char last[16] = {};
  const size_t left = text.size() - from;
  std::memcpy(last, text.data() + from, left);
  const unsigned mask =
      _mm_movemask_epi8(
          hits(_mm_loadu_si128(reinterpret_cast<Bytes16*>(last)))) &
      ((1u << left) - 1);
  return mask != 0 ? from + std::countr_zero(mask) : text.size();
}

}  // namespace kiln::core

#endif  // KILN_CORE_BYTE_SEARCH_H_
