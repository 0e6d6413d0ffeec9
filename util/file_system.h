// The file system by path: whether a path names a file or a folder, and
// deleting a file. Each call makes its path absolute first and ends the
// launcher when that is impossible (network, drive-relative or Unix-style).
#ifndef KILN_UTIL_FILE_SYSTEM_H_
#define KILN_UTIL_FILE_SYSTEM_H_

#include <string_view>

namespace kiln::util {

// Names something that exists and is not a directory.
bool FileExists(std::wstring_view path);
// The same for a path taken as it is: never made absolute, never refused.
bool FileExistsAt(const std::wstring& path);
// Names an existing directory.
bool DirectoryExists(std::wstring_view path);
// true when the file was deleted.
bool DeleteFileAt(std::wstring_view path);

}  // namespace kiln::util

#endif  // KILN_UTIL_FILE_SYSTEM_H_
