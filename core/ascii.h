// ASCII letter case, independent of the locale on purpose: only A to Z
// change, so that the result is the same on every system and in every
// language setting.
#ifndef KILN_CORE_ASCII_H_
#define KILN_CORE_ASCII_H_

#include <algorithm>
#include <string>
#include <string_view>

namespace kiln::core {

constexpr wchar_t AsciiLower(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `a` and `b` are the same text once their letters A to Z are folded.
constexpr bool AsciiEqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

inline std::wstring AsciiLower(std::wstring_view text) {
  std::wstring lower(text);
  for (wchar_t& c : lower) c = AsciiLower(c);
  return lower;
}

inline void AsciiLowerInPlace(std::wstring* text) {
  for (wchar_t& c : *text) c = AsciiLower(c);
}

// Appends NUL-terminated ASCII text, widened. The launcher keeps the texts
// that it only appends narrow: half the bytes of a wide literal, in every
// copy.
inline void AppendAscii(const char* ascii, std::wstring* wide) {
  while (*ascii != '\0') *wide += static_cast<wchar_t>(*ascii++);
}

}  // namespace kiln::core

#endif  // KILN_CORE_ASCII_H_
