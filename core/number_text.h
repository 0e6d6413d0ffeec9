// Numbers as text, without the C runtime's printf family or std::to_chars:
// std::to_wstring would link a whole wide formatter into every launcher copy
// for a few numbers, and std::to_chars its tables for every base.
#ifndef KILN_CORE_NUMBER_TEXT_H_
#define KILN_CORE_NUMBER_TEXT_H_

#include <cstdint>
#include <string>

namespace kiln::core {

// `base` 10 or 16 (lower case, no leading zeros); a negative number has a "-"
// in front of its magnitude's digits.
inline std::string NumberText(int64_t number, int base = 10) {
  char digits[24];  // "-" and the 19 digits of the largest magnitude
  char* first = digits + sizeof digits;
  // Unsigned, so that the magnitude of the smallest number does not overflow.
  uint64_t magnitude = static_cast<uint64_t>(number);
  if (number < 0) magnitude = 0 - magnitude;
  do {
    *--first = "0123456789abcdef"[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  if (number < 0) *--first = '-';
  return std::string(first, digits + sizeof digits);
}

inline std::wstring WideNumberText(int64_t number) {
  const std::string digits = NumberText(number);
  return std::wstring(digits.begin(), digits.end());
}

}  // namespace kiln::core

#endif  // KILN_CORE_NUMBER_TEXT_H_
