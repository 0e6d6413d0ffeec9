#include "util/messages.h"

#include <fcntl.h>
#include <io.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kiln::util {
namespace {

// The C runtime's UTF-8 text mode: wide text written to the stream arrives as
// UTF-8 bytes, whatever the console's code page.
constexpr int kUtf8TextMode = 0x40000;

std::wstring Widened(const char* ascii) {
  std::wstring wide;
  while (*ascii != '\0') wide += static_cast<wchar_t>(*ascii++);
  return wide;
}

// Writes formatted wide text to `stream` as UTF-8, then puts the stream's
// mode back. The stream is translated when it is flushed: narrow text still
// waiting must leave in the mode it was written in, and this text while the
// UTF-8 mode is set.
void WriteUtf8(FILE* stream, const wchar_t* prefix, const char* format,
               va_list values, const wchar_t* suffix) {
  fflush(stream);
  const int previous_mode = _setmode(_fileno(stream), kUtf8TextMode);
  fputws(prefix, stream);
  // mingw's C++ headers route the printf family to mingw's own formatter; the
  // C runtime's is the one whose %hs and %ls the formats are written for, and
  // the smaller of the two.
  __ms_vfwprintf(stream, Widened(format).c_str(), values);
  fputws(suffix, stream);
  fflush(stream);
  if (previous_mode != -1) _setmode(_fileno(stream), previous_mode);
}

void WriteUtf8Line(FILE* stream, const wchar_t* prefix, const char* format,
                   ...) {
  va_list values;
  va_start(values, format);
  WriteUtf8(stream, prefix, format, values, L"\n");
  va_end(values);
}

}  // namespace

void FatalLauncherError(const char* format, ...) {
  va_list values;
  va_start(values, format);
  WriteUtf8(stderr, L"LAUNCHER ERROR: ", format, values, L"\n");
  va_end(values);
  std::exit(1);
}

void ReportLauncherError(const char* format, ...) {
  va_list values;
  va_start(values, format);
  WriteUtf8(stderr, L"LAUNCHER ERROR: ", format, values, L"\n");
  va_end(values);
}

void PrintDebugLine(const wchar_t* line) {
  WriteUtf8Line(stderr, L"LAUNCHER DEBUG: ", "%ls", line);
}

// UTF-8 as well: in the C runtime's default mode a character outside the
// ANSI code page would be lost, and with it the rest of the text.
void PrintFormatted(const char* format, ...) {
  va_list values;
  va_start(values, format);
  WriteUtf8(stdout, L"", format, values, L"");
  va_end(values);
}

}  // namespace kiln::util
