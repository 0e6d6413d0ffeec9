// The launcher's own message lines. Formats are wide printf formats of the C
// runtime (%ls takes a wide string, %hs a narrow one) written in ASCII: as
// narrow literals they take half the bytes of every launcher copy, and they
// are widened as they are printed. Outside text is always an argument, never
// the format.
#ifndef KILN_UTIL_MESSAGES_H_
#define KILN_UTIL_MESSAGES_H_

namespace kiln::util {

// Writes "LAUNCHER ERROR: ", the message and a line feed to standard error as
// UTF-8, then ends the process with exit code 1.
[[noreturn]] void FatalLauncherError(const char* format, ...);

// The same line; standard error is left in the mode it had before.
void ReportLauncherError(const char* format, ...);

// "LAUNCHER DEBUG: ", `line` as it is and a line feed on standard error,
// as UTF-8; the stream's mode is put back as for ReportLauncherError.
void PrintDebugLine(const wchar_t* line);

// Formatted text on standard output as UTF-8, no prefix and no line feed
// added; standard output is left in the mode it had before.
void PrintFormatted(const char* format, ...);

}  // namespace kiln::util

#endif  // KILN_UTIL_MESSAGES_H_
