/*
 * Renders arbitrary bytes or wide units as printable ASCII: both overloads keep printable
 * characters, put a backslash before quotes and backslashes, and pass the rest to one hex helper.
 */
#include "fuzz/check.h"

#include <cstdint>

namespace kiln::fuzz {
namespace {

// Writes exactly `digits` hex digits, highest first, so 0x0A with 2 digits takes shifts 4 and 0
// and gives \x0A.
std::string Escaped(uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = digits == 2 ? "\\x" : "\\u";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    text += kHex[(value >> shift) & 0xF];
  }
  return text;
}

}  // namespace

std::string Shown(std::string_view bytes) {
  std::string text = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte == '"' || byte == '\\') {
      text += '\\';
      text += c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      text += c;
    } else {
      text += Escaped(byte, 2);
    }
  }
  // The size is that of the input, not of the longer escaped text.
  return text + "\" (" + std::to_string(bytes.size()) + " bytes)";
}

std::string Shown(std::wstring_view units) {
  std::string text = "L\"";
  for (const wchar_t c : units) {
    const auto unit = static_cast<uint32_t>(c);
    if (unit == '"' || unit == '\\') {
      text += '\\';
      text += static_cast<char>(unit);
    } else if (unit >= 0x20 && unit < 0x7F) {
      // The range test leaves only ASCII here, so narrowing loses nothing.
      text += static_cast<char>(unit);
    } else {
      text += Escaped(unit, 4);
    }
  }
  return text + "\" (" + std::to_string(units.size()) + " units)";
}

}  // namespace kiln::fuzz
