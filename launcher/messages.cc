#include "launcher/messages.h"

#include <fcntl.h>
#include <io.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace kiln::launcher {
namespace {

// The C runtime's UTF-8 text mode: wide text written to the stream arrives as
// UTF-8 bytes, whatever the console's code page.
constexpr int kUtf8TextMode = 0x40000;

// mingw's C++ headers route the printf family to mingw's own formatter; the
// C runtime's is the one whose %hs and %ls the launcher's formats are written
// for, and the smaller of the two.
int FormatTo(FILE* stream, const wchar_t* format, va_list values) {
  return __ms_vfwprintf(stream, format, values);
}

// Writes the line and returns the mode standard error had before, or -1.
int WriteErrorLine(const wchar_t* format, va_list values) {
  // The stream is buffered and translated when flushed: narrow text still
  // waiting must leave in the mode it was written in, and the line must leave
  // while the UTF-8 mode is set.
  fflush(stderr);
  const int previous_mode = _setmode(_fileno(stderr), kUtf8TextMode);
  fputws(L"LAUNCHER ERROR: ", stderr);
  FormatTo(stderr, format, values);
  fputwc(L'\n', stderr);
  fflush(stderr);
  return previous_mode;
}

}  // namespace

void FatalLauncherError(const wchar_t* format, ...) {
  va_list values;
  va_start(values, format);
  WriteErrorLine(format, values);
  va_end(values);
  std::exit(1);
}

void ReportLauncherError(const wchar_t* format, ...) {
  va_list values;
  va_start(values, format);
  const int previous_mode = WriteErrorLine(format, values);
  va_end(values);
  if (previous_mode != -1) _setmode(_fileno(stderr), previous_mode);
}

int PrintFormatted(const wchar_t* format, ...) {
  va_list values;
  va_start(values, format);
  const int count = FormatTo(stdout, format, values);
  va_end(values);
  return count;
}

}  // namespace kiln::launcher
