#include "core/trace_text.h"

#include <cstdint>

#include "core/ascii.h"
#include "core/number_text.h"

namespace kiln::core {
namespace {

bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool IsShownAsItIs(std::wstring_view text, size_t i) {
  const wchar_t c = text[i];
  if (IsHighSurrogate(c)) {
    return i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
  }
  if (IsLowSurrogate(c)) return i > 0 && IsHighSurrogate(text[i - 1]);
  return !IsControl(c);
}

}  // namespace

// "<" and ">" cannot occur in a Windows file name, so an escape is never a
// path's own text; a backslash escape would be, in every path.
void AppendShown(std::wstring_view text, std::wstring* out) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsShownAsItIs(text, i)) {
      *out += text[i];
      continue;
    }
    wchar_t escape[] = L"<U+0000>";
    // The digits from the last; the zeros in front are there already.
    for (unsigned unit = text[i], at = 6; unit != 0; unit >>= 4, --at) {
      escape[at] = "0123456789ABCDEF"[unit & 0xF];
    }
    *out += escape;
  }
}

bool TraceSwitchIsOn(std::wstring_view value) {
  // One text for all the words, each ended by a NUL, an empty one last: an
  // array of pointers would be relocated data in every launcher copy.
  static constexpr char kOffWords[] = "0\0false\0off\0no\0";
  if (value.empty()) return false;
  for (const char* word = kOffWords; *word != '\0';) {
    size_t i = 0;
    while (i < value.size() && word[i] != '\0' &&
           AsciiLower(value[i]) == static_cast<wchar_t>(word[i])) {
      ++i;
    }
    if (i == value.size() && word[i] == '\0') return false;
    word += std::char_traits<char>::length(word) + 1;
  }
  return true;
}

std::wstring TraceLineText(const char* text, va_list values) {
  std::wstring line;
  for (; *text != '\0'; ++text) {
    switch (*text) {
      case '%':
        AppendShown(va_arg(values, const wchar_t*), &line);
        break;
      case '$':
        AppendAscii(va_arg(values, const char*), &line);
        break;
      case '#':
        AppendAscii(NumberText(va_arg(values, int64_t)).c_str(), &line);
        break;
      default:
        line += static_cast<wchar_t>(*text);
    }
  }
  return line;
}

}  // namespace kiln::core
