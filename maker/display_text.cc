/*
 * Turns raw bytes into one printable line. QuotedText walks the text one UTF-8 sequence at a time
 * and escapes what would not read back; DisplayText calls it only when the plain text could
 * mislead, and QuotedExcerpt cuts long text before handing it on.
 */
#include "maker/display_text.h"

#include <cstdint>

#include "core/utf8.h"

namespace kiln::maker {
namespace {

// The cast matters where char is signed: byte 0xC3 would be -61 there and pass for a control byte.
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

std::string QuotedText(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const size_t length = core::Utf8SequenceLength(text);
    // No well-formed sequence starts here. Dropping just one byte keeps the loop moving and lets a
    // valid character after it survive.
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
                     text.back() != ' ' && core::IsValidUtf8(text);
  if (!plain) return QuotedText(text);
  for (const char c : text) {
    if (IsControl(c)) return QuotedText(text);
  }
  return std::string(text);
}

std::string QuotedExcerpt(std::string_view text) {
  constexpr size_t kMostBytes = 60;
  if (text.size() <= kMostBytes) return QuotedText(text);
  // The text is longer than 60 bytes here, so text[60] can be read. If that byte continues a
  // character, the cut moves back to its start: after 59 x and a two-byte character it goes from
  // 60 to 59. Three steps are enough, as a UTF-8 character has at most three continuation bytes; a
  // run of stray ones stops at 57.
  size_t cut = kMostBytes;
  const auto continues = [&text](size_t i) {
    return (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80;
  };
  while (cut > kMostBytes - 3 && continues(cut)) --cut;
  return QuotedText(text.substr(0, cut)) + "... (" +
         std::to_string(text.size()) + " bytes)";
}

}  // namespace kiln::maker
