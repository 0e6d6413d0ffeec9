// Texts of Windows system error codes, for the launcher's error lines.
#ifndef KILN_UTIL_ERROR_TEXT_H_
#define KILN_UTIL_ERROR_TEXT_H_

#include <cstdint>
#include <string>

namespace kiln::util {

// "(error: N): " and the system's text for the calling thread's last error
// code, in the ANSI code page; empty when that code is 0. Call it on the line
// after the failing call.
std::string LastErrorText();
// The same for a code that the caller holds.
std::string ErrorCodeText(uint32_t code);

// The system's text for a code, as it writes it (closing line break included);
// empty for 0.
std::wstring SystemErrorText(uint32_t code);

}  // namespace kiln::util

#endif  // KILN_UTIL_ERROR_TEXT_H_
