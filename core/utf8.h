// UTF-8 without the system's converter: well-formedness, and the exact
// conversion to and from UTF-16 code units (held in wchar_t). Well-formed
// means no overlong forms, no surrogates and nothing past U+10FFFF.
#ifndef KILN_CORE_UTF8_H_
#define KILN_CORE_UTF8_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kiln::core {

// The length of the well-formed UTF-8 sequence that non-empty `text` begins
// with: 1 for any ASCII byte (NUL included), 2 to 4 for a longer sequence, 0
// when the bytes are ill-formed or cut short.
size_t Utf8SequenceLength(std::string_view text);

// Whether all of `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// The UTF-16 form of plain UTF-8, or nothing for other bytes. Plain UTF-8 is
// well-formed and has no NUL: its decoding is the plain inverse of
// EncodeUtf8 (a decoder that stops at NUL would cut it short).
std::optional<std::wstring> DecodeUtf8(std::string_view text);

// Enough bytes for the UTF-8 form of `units` UTF-16 code units.
constexpr size_t Utf8Capacity(size_t units) { return 3 * units; }

// Writes the UTF-8 form of UTF-16 text to `out` (Utf8Capacity bytes at least)
// and returns its size. A lone surrogate gets the three bytes its code unit
// would have: ill-formed, so it can equal no well-formed text.
size_t EncodeUtf8(std::wstring_view text, char* out);

// Appends the EncodeUtf8 form of `text` to `out`.
void AppendUtf8(std::wstring_view text, std::string* out);

}  // namespace kiln::core

#endif  // KILN_CORE_UTF8_H_
