// ASCII letter case, independent of the locale on purpose: only A to Z
// change, so that the result is the same on every system and in every
// language setting.
#ifndef KILN_CORE_ASCII_H_
#define KILN_CORE_ASCII_H_

#include <string>
#include <string_view>

namespace kiln::core {

constexpr wchar_t AsciiLower(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

inline std::wstring AsciiLower(std::wstring_view text) {
  std::wstring lower(text);
  for (wchar_t& c : lower) c = AsciiLower(c);
  return lower;
}

inline void AsciiLowerInPlace(std::wstring* text) {
  for (wchar_t& c : *text) c = AsciiLower(c);
}

}  // namespace kiln::core

#endif  // KILN_CORE_ASCII_H_
