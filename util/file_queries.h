// File-system queries. Each makes its path absolute first and ends the
// launcher when that is impossible (network, drive-relative or Unix-style).
#ifndef KILN_UTIL_FILE_QUERIES_H_
#define KILN_UTIL_FILE_QUERIES_H_

#include <string_view>

namespace kiln::launcher {

// Names something that exists and is not a directory.
bool FileExists(std::wstring_view path);
// The same for a path taken as it is: never made absolute, never refused.
bool FileExistsAt(const std::wstring& path);
// Names an existing directory.
bool DirectoryExists(std::wstring_view path);
// true when the file was deleted.
bool DeleteFileAt(std::wstring_view path);

}  // namespace kiln::launcher

#endif  // KILN_UTIL_FILE_QUERIES_H_
