// Canonical Windows paths on this system: the rules of core/windows_path.h
// with the process's current directory.
#ifndef KILN_UTIL_WINDOWS_PATH_H_
#define KILN_UTIL_WINDOWS_PATH_H_

#include <string>
#include <string_view>

namespace kiln::util {

// The absolute form, or the launcher ends with "Couldn't convert %ls to
// absolute Windows path: %hs".
std::wstring ToAbsoluteWindowsPath(std::wstring_view path);

// The same written without the long-path prefix, as a user writes a path:
// for the system's calls that take no `\\?\` path and for PATH's folders.
std::wstring ToAbsolutePath(std::wstring_view path);

// core::ConvertToAbsoluteWindowsPath under the lower-cased current directory.
bool ConvertToAbsoluteWindowsPath(std::wstring_view path, std::wstring* result,
                                  std::string* reason = nullptr);

// core::ConvertToWindowsPath on the current drive.
bool ConvertToWindowsPath(std::wstring_view path, std::wstring* result,
                          std::string* reason = nullptr);

// ConvertToWindowsPath, ASCII-lower-cased. On failure reports "Failed to
// normalize %ls: %hs" as a non-fatal line and returns false.
bool ToLowerCaseWindowsPath(std::wstring_view path, std::wstring* result);

// The current directory, ASCII-lower-cased. When the system cannot report it,
// a FATAL log record ends the process with exit code 36.
std::wstring LowerCaseCurrentDirectory();

// The current directory's drive letter, lower-cased.
wchar_t CurrentDriveLetter();

}  // namespace kiln::util

#endif  // KILN_UTIL_WINDOWS_PATH_H_
