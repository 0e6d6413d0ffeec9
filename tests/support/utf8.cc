/*
 * Converts between UTF-16 and UTF-8 one code point at a time. ToUtf8 joins surrogate pairs and
 * hands each value to AppendUtf8; FromUtf8 peels one sequence at a time off the front with
 * DecodeOne and passes the value to AppendUtf16. No state is kept between calls, and malformed
 * input never stops either direction.
 */
#include "tests/support/utf8.h"

#include <cstdint>

namespace kiln::test {
namespace {

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

void AppendUtf8(uint32_t code_point, std::string* bytes) {
  if (code_point < 0x80) {
    bytes->push_back(static_cast<char>(code_point));
    return;
  }
  const int continuations = code_point < 0x800     ? 1
                            : code_point < 0x10000 ? 2
                                                   : 3;
  // Indexed by the count of continuation bytes; entry 0 is never reached, as ASCII has returned
  // above. U+00E9 has one: 0xC0 | 3 gives 0xC3, then 0x80 | 0x29 gives 0xA9.
  constexpr uint8_t kLeadMarks[] = {0, 0xC0, 0xE0, 0xF0};
  bytes->push_back(static_cast<char>(kLeadMarks[continuations] |
                                     (code_point >> (6 * continuations))));
  for (int shift = 6 * (continuations - 1); shift >= 0; shift -= 6) {
    bytes->push_back(static_cast<char>(0x80 | ((code_point >> shift) & 0x3F)));
  }
}

void AppendUtf16(uint32_t code_point, std::wstring* text) {
  if (code_point < 0x10000) {
    text->push_back(static_cast<wchar_t>(code_point));
    return;
  }
  // The 20 bits left are split in halves: U+1F600 becomes 0xF600, giving 0xD83D and 0xDE00.
  code_point -= 0x10000;
  text->push_back(static_cast<wchar_t>(0xD800 + (code_point >> 10)));
  text->push_back(static_cast<wchar_t>(0xDC00 + (code_point & 0x3FF)));
}

// The number of bytes of the sequence that `lead` starts, or 0.
size_t SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The code point of the well-formed sequence at the start of `bytes`, with
// its length, or 0 as length.
size_t DecodeOne(std::string_view bytes, uint32_t* code_point) {
  // Needs at least one byte in `bytes`.
  const auto lead = static_cast<uint8_t>(bytes[0]);
  const size_t length = SequenceLength(lead);
  if (length == 0 || length > bytes.size()) return 0;
  if (length == 1) {
    *code_point = lead;
    return 1;
  }
  // Keeps the lead's payload bits: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  uint32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    if (!IsContinuation(byte)) return 0;
    value = (value << 6) | (byte & 0x3F);
  }
  // Overlong forms and values beyond Unicode's range are not sequences.
  constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Surrogate values pass this check, so a lone one survives the way back.
  if (value < kSmallest[length] || value > 0x10FFFF) return 0;
  *code_point = value;
  return length;
}

}  // namespace

std::string ToUtf8(std::wstring_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t code_point = static_cast<uint16_t>(text[i]);
    if (IsHighSurrogate(code_point) && i + 1 < text.size() &&
        IsLowSurrogate(static_cast<uint16_t>(text[i + 1]))) {
      code_point = 0x10000 + ((code_point - 0xD800) << 10) +
                   (static_cast<uint16_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    AppendUtf8(code_point, &bytes);
  }
  return bytes;
}

std::wstring FromUtf8(std::string_view bytes) {
  std::wstring text;
  while (!bytes.empty()) {
    // Stays U+FFFD on failure, since DecodeOne sets it only on success.
    uint32_t code_point = 0xFFFD;
    const size_t length = DecodeOne(bytes, &code_point);
    AppendUtf16(code_point, &text);
    // After a failure just one byte is dropped, so the next may start a valid sequence.
    bytes.remove_prefix(length == 0 ? 1 : length);
  }
  return text;
}

}  // namespace kiln::test
