// UTF-8 by its definition, for comparing core/utf8 and the MANIFEST scan
// against: a sequence is read by its bit patterns first and judged by its
// code point afterwards (shortest form, no surrogate, at most U+10FFFF),
// where core/utf8 judges bytes by ranges. The other direction is the test
// kit's ToUtf8 (tests/support/utf8.h).
#ifndef KILN_FUZZ_REFERENCE_UTF8_H_
#define KILN_FUZZ_REFERENCE_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiln::fuzz {

// The length of the well-formed sequence that non-empty `bytes` begins with,
// with its code point, or 0.
size_t ReferenceSequence(std::string_view bytes, uint32_t* code_point);

bool ReferenceIsValid(std::string_view bytes);

// The UTF-16 form of well-formed bytes (NUL included), or nothing.
std::optional<std::wstring> ReferenceDecode(std::string_view bytes);

// How ill-formed bytes become U+FFFD: one for each byte that begins no
// sequence (as the host tests' stand-in decoder does), or one for each
// maximal subpart (the longest start of a sequence that could still have
// become well-formed, else one byte), as Windows' own decoder does.
enum class Replacement { kEachByte, kMaximalSubpart };

// As the launcher decodes text: up to its first NUL, ill-formed bytes
// replaced.
std::wstring DecodeReplacing(std::string_view bytes, Replacement replacement);

}  // namespace kiln::fuzz

#endif  // KILN_FUZZ_REFERENCE_UTF8_H_
