// The text of the launcher's diagnostics trace: a constant of the launcher's
// own with the values of one launch (paths, launch data, arguments) put in,
// each shown so that a line stays one line and can be written as UTF-8.
#ifndef KILN_CORE_TRACE_TEXT_H_
#define KILN_CORE_TRACE_TEXT_H_

#include <cstdarg>
#include <string>
#include <string_view>

namespace kiln::core {

// Appends `text` with each control character (U+0000 to U+001F, U+007F to
// U+009F) and each unpaired surrogate written as <U+XXXX>, its code unit in
// upper-case hex; everything else as it is, backslashes included.
void AppendShown(std::wstring_view text, std::wstring* out);

// Whether KILN_LAUNCHER_DEBUG's value turns the trace on: any value but
// the words that mean off in a script or a .env file, "", "0", "false",
// "off" and "no", in any letter case.
bool TraceSwitchIsOn(std::wstring_view value);

// `text` (ASCII) with its placeholders replaced by `values`, in order: "%"
// by a const wchar_t*, shown; "$" by a const char* (ASCII), as it is; "#" by
// an int64_t, in decimal. The caller passes exactly these types.
std::wstring TraceLineText(const char* text, va_list values);

}  // namespace kiln::core

#endif  // KILN_CORE_TRACE_TEXT_H_
