#include "maker/display_text.h"

#include <cstdint>

namespace kiln::maker {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&text](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint32_t code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  // Overlong three- and four-byte forms, surrogates, and beyond U+10FFFF.
  const uint32_t smallest = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
  if (code_point < smallest || code_point > 0x10FFFF) return 0;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;
  return length;
}

bool IsControl(char c) {
  const auto byte = static_cast<uint8_t>(c);
  return byte < 0x20 || byte == 0x7F;
}

void AppendHexEscape(char c, std::string* out) {
  constexpr char kDigits[] = "0123456789abcdef";
  const auto byte = static_cast<uint8_t>(c);
  *out += "\\x";
  *out += kDigits[byte >> 4];
  *out += kDigits[byte & 0x0F];
}

void AppendEscapedAscii(char c, std::string* out) {
  switch (c) {
    case '\\':
      *out += "\\\\";
      break;
    case '"':
      *out += "\\\"";
      break;
    case '\n':
      *out += "\\n";
      break;
    case '\r':
      *out += "\\r";
      break;
    case '\t':
      *out += "\\t";
      break;
    default:
      if (IsControl(c)) {
        AppendHexEscape(c, out);
      } else {
        *out += c;
      }
  }
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const size_t length = Utf8SequenceLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::string QuotedText(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const size_t length = Utf8SequenceLength(text);
    if (length == 0) {
      AppendHexEscape(text[0], &out);
      text.remove_prefix(1);
    } else if (length == 1) {
      AppendEscapedAscii(text[0], &out);
      text.remove_prefix(1);
    } else {
      out += text.substr(0, length);
      text.remove_prefix(length);
    }
  }
  return out + "\"";
}

std::string DisplayText(std::string_view text) {
  if (text.empty()) return std::string();
  const bool plain = text.front() != '"' && text.front() != ' ' &&
                     text.back() != ' ' && IsValidUtf8(text);
  if (!plain) return QuotedText(text);
  for (const char c : text) {
    if (IsControl(c)) return QuotedText(text);
  }
  return std::string(text);
}

std::string QuotedExcerpt(std::string_view text) {
  constexpr size_t kMostBytes = 60;
  if (text.size() <= kMostBytes) return QuotedText(text);
  size_t cut = kMostBytes;
  const auto continues = [&text](size_t i) {
    return (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80;
  };
  while (cut > kMostBytes - 3 && continues(cut)) --cut;
  return QuotedText(text.substr(0, cut)) + "... (" +
         std::to_string(text.size()) + " bytes)";
}

}  // namespace kiln::maker
