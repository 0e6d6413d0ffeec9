#include "fuzz/reference_utf8.h"

namespace kiln::fuzz {
namespace {

// The sequence length that the lead byte's high bits announce, or 0 for a
// continuation byte or 0xF8 and above.
size_t AnnouncedLength(uint8_t lead) {
  if ((lead & 0x80) == 0) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The code points that sequences of `length` bytes may carry.
constexpr uint32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
constexpr uint32_t kHighest[] = {0, 0x7F, 0x7FF, 0xFFFF, 0x10FFFF};

// Whether a sequence of `length` bytes whose first `known` bytes give the
// bits `value` can still carry an allowed code point.
bool CanComplete(uint32_t value, size_t known, size_t length) {
  const int open_bits = static_cast<int>(6 * (length - known));
  const uint32_t low = value << open_bits;
  const uint32_t high = low | ((uint32_t{1} << open_bits) - 1);
  const bool only_surrogates = low >= 0xD800 && high <= 0xDFFF;
  return high >= kLowest[length] && low <= kHighest[length] && !only_surrogates;
}

// How many bytes from the start of `bytes` (which begins no sequence) one
// U+FFFD replaces under the maximal-subpart rule.
size_t MaximalSubpart(std::string_view bytes) {
  const auto lead = static_cast<uint8_t>(bytes[0]);
  const size_t length = AnnouncedLength(lead);
  if (length < 2) return 1;
  uint32_t value = lead & (0xFF >> (length + 1));
  if (!CanComplete(value, 1, length)) return 1;
  size_t known = 1;
  while (known < length && known < bytes.size()) {
    const auto byte = static_cast<uint8_t>(bytes[known]);
    if (!IsContinuation(byte)) break;
    const uint32_t longer = (value << 6) | (byte & 0x3F);
    if (!CanComplete(longer, known + 1, length)) break;
    value = longer;
    ++known;
  }
  return known;
}

void AppendUtf16(uint32_t code_point, std::wstring* text) {
  if (code_point < 0x10000) {
    *text += static_cast<wchar_t>(code_point);
    return;
  }
  code_point -= 0x10000;
  *text += static_cast<wchar_t>(0xD800 | (code_point >> 10));
  *text += static_cast<wchar_t>(0xDC00 | (code_point & 0x3FF));
}

}  // namespace

size_t ReferenceSequence(std::string_view bytes, uint32_t* code_point) {
  const auto lead = static_cast<uint8_t>(bytes[0]);
  const size_t length = AnnouncedLength(lead);
  if (length == 0 || bytes.size() < length) return 0;
  uint32_t value = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    if (!IsContinuation(byte)) return 0;
    value = (value << 6) | (byte & 0x3F);
  }
  if (value < kLowest[length] || value > kHighest[length]) return 0;
  if (value >= 0xD800 && value <= 0xDFFF) return 0;
  *code_point = value;
  return length;
}

bool ReferenceIsValid(std::string_view bytes) {
  return ReferenceDecode(bytes).has_value();
}

std::optional<std::wstring> ReferenceDecode(std::string_view bytes) {
  std::wstring text;
  while (!bytes.empty()) {
    uint32_t code_point = 0;
    const size_t length = ReferenceSequence(bytes, &code_point);
    if (length == 0) return std::nullopt;
    AppendUtf16(code_point, &text);
    bytes.remove_prefix(length);
  }
  return text;
}

std::wstring DecodeReplacing(std::string_view bytes, Replacement replacement) {
  bytes = bytes.substr(0, bytes.find('\0'));
  std::wstring text;
  while (!bytes.empty()) {
    uint32_t code_point = 0;
    size_t length = ReferenceSequence(bytes, &code_point);
    if (length == 0) {
      code_point = 0xFFFD;
      length =
          replacement == Replacement::kEachByte ? 1 : MaximalSubpart(bytes);
    }
    AppendUtf16(code_point, &text);
    bytes.remove_prefix(length);
  }
  return text;
}

}  // namespace kiln::fuzz
