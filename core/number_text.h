// Numbers as text, without the C runtime's printf family: std::to_wstring
// would link a whole wide formatter into every launcher copy for a few
// numbers.
#ifndef KILN_CORE_NUMBER_TEXT_H_
#define KILN_CORE_NUMBER_TEXT_H_

#include <charconv>
#include <cstdint>
#include <string>

namespace kiln::core {

// `base` 10 or 16 (lower case, no leading zeros).
inline std::string NumberText(int64_t number, int base = 10) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number, base);
  return std::string(digits, end.ptr);
}

inline std::wstring WideNumberText(int64_t number) {
  const std::string digits = NumberText(number);
  return std::wstring(digits.begin(), digits.end());
}

}  // namespace kiln::core

#endif  // KILN_CORE_NUMBER_TEXT_H_
