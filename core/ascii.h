// ASCII letter case, independent of the locale on purpose: only A to Z
// change, so that the result is the same on every system and in every
// language setting.
#ifndef KILN_CORE_ASCII_H_
#define KILN_CORE_ASCII_H_

#include <string>

namespace kiln::core {

constexpr wchar_t AsciiLower(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

inline void AsciiLowerInPlace(std::wstring* text) {
  for (wchar_t& c : *text) c = AsciiLower(c);
}

}  // namespace kiln::core

#endif  // KILN_CORE_ASCII_H_
