/*
 * Keeps the trace's switch and start time in two globals that StartTrace sets and the other
 * functions read.
 */
#include "util/trace.h"

#include <cstdarg>
#include <string>

#include "core/trace_text.h"
#include "util/environment.h"
#include "util/messages.h"
#include "util/win32.h"

namespace kiln::util {
namespace {

bool g_trace_on = false;
// Set only when the trace is turned on, so elapsed times mean nothing while it is off.
LARGE_INTEGER g_trace_start;

}  // namespace

void StartTrace() {
  std::wstring value;
  ReadEnv(L"KILN_LAUNCHER_DEBUG", &value);
  g_trace_on = core::TraceSwitchIsOn(value);
  if (g_trace_on) QueryPerformanceCounter(&g_trace_start);
}

bool TraceOn() { return g_trace_on; }

int64_t TraceMilliseconds() {
  LARGE_INTEGER now;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  // Multiplied first to keep fractions of a second: 25,000 ticks at 10,000,000 per second give 2,
  // not 0.
  return (now.QuadPart - g_trace_start.QuadPart) * 1000 / frequency.QuadPart;
}

void TraceLine(const char* text, ...) {
  if (!g_trace_on) return;
  va_list values;
  va_start(values, text);
  const std::wstring line = core::TraceLineText(text, values);
  va_end(values);
  PrintDebugLine(line.c_str());
}

}  // namespace kiln::util
