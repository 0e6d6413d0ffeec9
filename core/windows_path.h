// The rules of canonical Windows paths, with the current directory given
// rather than read. Every path the launcher hands to the file system first
// becomes `\\?\` + an absolute drive path with backslashes only and no "." or
// ".." segments. Network paths (two leading separators), drive-relative paths
// (C:foo) and Unix-style paths (/x) are refused with a fixed reason.
#ifndef KILN_CORE_WINDOWS_PATH_H_
#define KILN_CORE_WINDOWS_PATH_H_

#include <string>
#include <string_view>

namespace kiln::core {

// true with `result` set, or false with `reason` set (when given) and
// `result` untouched. A relative path stays relative (only collapsed), a path
// with a device prefix is returned unchanged, and one rooted by a separator
// goes on `current_drive`. "/dev/null" and "nul" in any case give "NUL".
bool ConvertToWindowsPath(std::wstring_view path, wchar_t current_drive,
                          std::wstring* result, std::string* reason = nullptr);

// As above, but the result is the absolute form: a relative path is put
// under `current_directory`, whose drive is the current drive. Under a
// network directory (`\\server\share\dir`) it becomes
// `\\?\UNC\server\share\dir\...`.
bool ConvertToAbsoluteWindowsPath(std::wstring_view path,
                                  std::wstring_view current_directory,
                                  std::wstring* result,
                                  std::string* reason = nullptr);

// Whether ConvertToWindowsPath reads `current_drive` for `path`: only for a
// path rooted by one separator. Callers that ask the system for the drive do
// so only then.
bool NeedsCurrentDrive(std::wstring_view path);

// Whether ConvertToAbsoluteWindowsPath reads `current_directory` for `path`:
// for a path rooted by one separator and for a relative one.
bool NeedsCurrentDirectory(std::wstring_view path);

// The lower-cased drive letter of a non-empty directory, behind its device
// prefix if it has one; a network directory gives its first character.
wchar_t DriveLetterOf(std::wstring_view directory);

// Resolves "." and ".." segments and joins with backslashes; drops a device
// prefix, behind which no "." or ".." is left in front. Never fails.
std::wstring CollapseWindowsPath(std::wstring_view path);

// A leading separator, or letter + ":" + separator.
bool PathIsAbsolute(std::wstring_view path);

// True when the path begins with `\\?\`, `\\.\` or `\??\`.
bool HasDevicePrefix(std::wstring_view path);

// `path` four characters further when it begins with a device prefix.
const wchar_t* SkipDevicePrefix(const wchar_t* path);

// A canonical path as it is written without the long-path prefix:
// `\\?\C:\x` as `C:\x`, `\\?\UNC\server\share` as `\\server\share`;
// any other path as it is.
std::wstring WithoutLongPathPrefix(std::wstring_view path);

// Puts `\\?\` in front of a path of 260 or more characters without a device
// prefix.
void AddLongPathPrefix(std::wstring* path);

}  // namespace kiln::core

#endif  // KILN_CORE_WINDOWS_PATH_H_
