// Pure operations on the text of a path.
#ifndef KILN_CORE_PATH_TEXT_H_
#define KILN_CORE_PATH_TEXT_H_

#include <string>
#include <string_view>

namespace kiln::core {

// Without a trailing ".exe" (any letter case).
std::wstring WithoutExeSuffix(std::wstring_view path);
// With a trailing ".exe": kept as it is when present, else ".exe" appended.
std::wstring WithExeSuffix(std::wstring_view path);
// Everything before the last "\" or "/"; the whole path when there is none.
std::wstring ParentDirectory(std::wstring_view path);
// Where a program's runfiles are when nothing says otherwise: beside it, as
// its name with ".exe" and then ".runfiles".
std::wstring DefaultRunfilesPath(std::wstring_view program_path);

}  // namespace kiln::core

#endif  // KILN_CORE_PATH_TEXT_H_
