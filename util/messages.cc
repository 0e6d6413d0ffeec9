#include "util/messages.h"

#include <fcntl.h>
#include <io.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/ascii.h"
#include "util/standard_streams.h"

namespace kiln::util {
namespace {

// The C runtime's UTF-8 text mode: wide text written to the stream arrives as
// UTF-8 bytes, whatever the console's code page.
constexpr int kUtf8TextMode = 0x40000;

// Writes `prefix`, the formatted text and `suffix` (ASCII without "%") to the
// stream of `descriptor` as UTF-8, then puts the stream's mode back. The
// stream is translated when it is flushed: narrow text still waiting must
// leave in the mode it was written in, and this text while the UTF-8 mode is
// set.
void WriteUtf8(int descriptor, const char* prefix, const char* format,
               va_list values, const char* suffix) {
  FILE* const stream = StandardStream(descriptor);
  std::wstring wide_format;
  core::AppendAscii(prefix, &wide_format);
  core::AppendAscii(format, &wide_format);
  core::AppendAscii(suffix, &wide_format);
  fflush(stream);
  const int previous_mode = _setmode(descriptor, kUtf8TextMode);
  // mingw's C++ headers route the printf family to mingw's own formatter; the
  // C runtime's is the one whose %hs and %ls the formats are written for, and
  // the smaller of the two.
  __ms_vfwprintf(stream, wide_format.c_str(), values);
  fflush(stream);
  if (previous_mode != -1) _setmode(descriptor, previous_mode);
}

void WriteUtf8Line(int descriptor, const char* prefix, const char* format,
                   ...) {
  va_list values;
  va_start(values, format);
  WriteUtf8(descriptor, prefix, format, values, "\n");
  va_end(values);
}

}  // namespace

void FatalLauncherError(const char* format, ...) {
  va_list values;
  va_start(values, format);
  WriteUtf8(kStandardError, "LAUNCHER ERROR: ", format, values, "\n");
  va_end(values);
  std::exit(1);
}

void ReportLauncherError(const char* format, ...) {
  va_list values;
  va_start(values, format);
  WriteUtf8(kStandardError, "LAUNCHER ERROR: ", format, values, "\n");
  va_end(values);
}

void PrintDebugLine(const wchar_t* line) {
  WriteUtf8Line(kStandardError, "LAUNCHER DEBUG: ", "%ls", line);
}

// UTF-8 as well: in the C runtime's default mode a character outside the
// ANSI code page would be lost, and with it the rest of the text.
void PrintFormatted(const char* format, ...) {
  va_list values;
  va_start(values, format);
  WriteUtf8(kStandardOutput, "", format, values, "");
  va_end(values);
}

}  // namespace kiln::util
