// The one way into <windows.h>: every file that calls the Win32 API includes
// this header, so that the same lean, macro-safe view of it is used everywhere
// (WIN32_LEAN_AND_MEAN, NOMINMAX and _WIN32_WINNT come from the build).
#ifndef KILN_UTIL_WIN32_H_
#define KILN_UTIL_WIN32_H_

#include <windows.h>

#endif  // KILN_UTIL_WIN32_H_
