// Conversion between UTF-8 (launch data, MANIFEST, files the launcher writes)
// and UTF-16 (every path, argument and environment value inside it). Input
// ends at its first NUL; ill-formed UTF-8 is replaced, not refused.
#ifndef KILN_UTIL_ENCODING_H_
#define KILN_UTIL_ENCODING_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kiln::util {

// On failure prints "CstringToWstring: failed with error ..." and ends the
// process with exit code 37.
std::wstring CstringToWstring(std::string_view text);

// true with `result` set; false with the system error code in `error` (when
// given) and `result` untouched.
bool Utf8ToWide(std::string_view text, std::wstring* result,
                uint32_t* error = nullptr);
bool WideToUtf8(std::wstring_view text, std::string* result,
                uint32_t* error = nullptr);

// Narrow text for a message, as the characters it stands for, so that the
// message reaches standard error as UTF-8 whatever the system language:
// UTF-8 text (launch data, MANIFEST lines), or the system's own text in the
// ANSI code page (FormatMessageA). Empty when it cannot be decoded.
std::wstring ShownUtf8(std::string_view text);
std::wstring ShownAnsi(std::string_view text);

}  // namespace kiln::util

#endif  // KILN_UTIL_ENCODING_H_
