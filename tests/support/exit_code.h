// How the test child programs (recorder, noop) are told their exit code.
#ifndef KILN_TESTS_SUPPORT_EXIT_CODE_H_
#define KILN_TESTS_SUPPORT_EXIT_CODE_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace kiln::test {

// What a child program exits with when its own instructions are unusable
// (an exit code it cannot read, a record it cannot write), chosen to stand
// out from every code a launcher produces.
inline constexpr uint32_t kChildSetupFailure = 0x7E57FA11;

// All 32 bits, in decimal or in hexadecimal after "0x"; nothing for any
// other text, an empty one, or a value above 0xFFFFFFFF.
inline std::optional<uint32_t> ParseExitCode(std::wstring_view text) {
  uint64_t base = 10;
  if (text.size() > 2 && text[0] == L'0' &&
      (text[1] == L'x' || text[1] == L'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const wchar_t c : text) {
    uint64_t digit;
    if (c >= L'0' && c <= L'9') {
      digit = c - L'0';
    } else if (base == 16 && c >= L'a' && c <= L'f') {
      digit = c - L'a' + 10;
    } else if (base == 16 && c >= L'A' && c <= L'F') {
      digit = c - L'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    if (value > 0xFFFFFFFF) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_EXIT_CODE_H_
