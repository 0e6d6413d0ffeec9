// The library's one way into <windows.h> (WIN32_LEAN_AND_MEAN, NOMINMAX and
// _WIN32_WINNT come from the build). The library shares no code with the
// launcher, so it has its own.
#ifndef KILN_NATIVEPLATFORM_WIN32_H_
#define KILN_NATIVEPLATFORM_WIN32_H_

#include <windows.h>

#endif  // KILN_NATIVEPLATFORM_WIN32_H_
