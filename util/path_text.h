// Pure operations on the text of a path.
#ifndef KILN_UTIL_PATH_TEXT_H_
#define KILN_UTIL_PATH_TEXT_H_

#include <string>
#include <string_view>

namespace kiln::launcher {

// Only A to Z change, whatever the locale.
wchar_t AsciiLower(wchar_t c);
std::wstring AsciiLower(std::wstring_view text);

// Without a trailing ".exe" (any letter case).
std::wstring WithoutExeSuffix(std::wstring_view path);
// With a trailing ".exe": kept as it is when present, else ".exe" appended.
std::wstring WithExeSuffix(std::wstring_view path);
// Everything before the last "\" or "/"; the whole path when there is none.
std::wstring ParentDirectory(std::wstring_view path);

}  // namespace kiln::launcher

#endif  // KILN_UTIL_PATH_TEXT_H_
