// The one way into <windows.h>: every file that calls the Win32 API includes
// this header, so that the same lean, macro-safe view of it is used
// everywhere. The build sets the same macros; they are set here too, so that
// no includer depends on that.
#ifndef KILN_UTIL_WIN32_H_
#define KILN_UTIL_WIN32_H_

// The wide functions under the plain names: every path and text is UTF-16.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
// Without the rarely used parts (sockets, cryptography, OLE).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// No min and max macros to break std::min and std::max.
#ifndef NOMINMAX
#define NOMINMAX
#endif
// The functions of Windows 10 and later.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#elif _WIN32_WINNT < 0x0A00
#error "util/win32.h needs _WIN32_WINNT 0x0A00 (Windows 10) or later"
#endif

#include <windows.h>

#endif  // KILN_UTIL_WIN32_H_
