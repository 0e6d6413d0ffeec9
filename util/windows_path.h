// Canonical Windows paths. Every path the launcher hands to the file system
// first becomes `\\?\` + an absolute drive path with backslashes only and no
// "." or ".." segments. Network paths (two leading separators), drive-relative
// paths (C:foo) and Unix-style paths (/x) are refused with a fixed reason.
#ifndef KILN_UTIL_WINDOWS_PATH_H_
#define KILN_UTIL_WINDOWS_PATH_H_

#include <string>
#include <string_view>

namespace kiln::launcher {

// The absolute form, or the launcher ends with "Couldn't convert %ls to
// absolute Windows path: %hs".
std::wstring ToAbsoluteWindowsPath(std::wstring_view path);

// true with `result` set, or false with `reason` set (when given) and
// `result` untouched. "/dev/null" and "nul" in any case give "NUL".
bool ConvertToAbsoluteWindowsPath(std::wstring_view path, std::wstring* result,
                                  std::string* reason = nullptr);

// As above, but a relative path stays relative (only collapsed), and a path
// with a device prefix is returned unchanged.
bool ConvertToWindowsPath(std::wstring_view path, std::wstring* result,
                          std::string* reason = nullptr);

// ConvertToWindowsPath, ASCII-lower-cased. On failure reports "Failed to
// normalize %ls: %hs" as a non-fatal line and returns false.
bool ToLowerCaseWindowsPath(std::wstring_view path, std::wstring* result);

// Resolves "." and ".." segments and joins with backslashes; drops a device
// prefix. Never fails.
std::wstring CollapseWindowsPath(std::wstring_view path);

// A leading separator, or letter + ":" + separator.
bool PathIsAbsolute(std::wstring_view path);

// True when the path begins with `\\?\`, `\\.\` or `\??\`.
bool HasDevicePrefix(std::wstring_view path);

// The current directory, ASCII-lower-cased. When the system cannot report it,
// a FATAL log record ends the process with exit code 36.
std::wstring LowerCaseCurrentDirectory();

// The current directory's drive letter, lower-cased.
char CurrentDriveLetter();

// `path` four characters further when it begins with a device prefix.
const wchar_t* SkipDevicePrefix(const wchar_t* path);

// Puts `\\?\` in front of a path of 260 or more characters without a device
// prefix.
void AddLongPathPrefix(std::wstring* path);

}  // namespace kiln::launcher

#endif  // KILN_UTIL_WINDOWS_PATH_H_
