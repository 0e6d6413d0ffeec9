#include "fuzz/fuzz_input.h"

#include <cstdint>
#include <iterator>

namespace kiln::fuzz {
namespace {

constexpr wchar_t kNotableUnits[] = {
    0x00E9,  // é: a letter to the C runtime, not to ASCII rules
    0x0100, 0x00A0, 0x3000,  // a letter, two blanks that are no blank
    0xFFFD, 0xFEFF, 0xFFFF, 0xD83D, 0xDE00,  // the two halves of U+1F600
    0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFF0F,
    0xFF3C, 0x2215,  // look-alikes of "/" and "\"
    0x2028, 0x0085,  // line breaks outside ASCII
};

}  // namespace

std::wstring WideText(std::string_view bytes) {
  std::wstring text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    if (byte < 0x80) {
      text += static_cast<wchar_t>(byte);
    } else if (byte < 0xF0) {
      text += kNotableUnits[(byte - 0x80) % std::size(kNotableUnits)];
    } else if (i + 2 < bytes.size()) {
      text += static_cast<wchar_t>(static_cast<uint8_t>(bytes[i + 1]) |
                                   static_cast<uint8_t>(bytes[i + 2]) << 8);
      i += 2;
    } else {
      text += static_cast<wchar_t>(byte);
    }
  }
  return text;
}

std::vector<std::string_view> SplitAtNul(std::string_view bytes) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const size_t nul = bytes.find('\0');
    pieces.push_back(bytes.substr(0, nul));
    if (nul == std::string_view::npos) return pieces;
    bytes.remove_prefix(nul + 1);
  }
}

}  // namespace kiln::fuzz
