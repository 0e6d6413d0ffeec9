// The text rules of the native file functions
// (src/main/native/windows/file.h): which paths they take, the device prefix
// they ask the system with, and the shape of their messages.
#ifndef KILN_CORE_NATIVE_FILE_TEXT_H_
#define KILN_CORE_NATIVE_FILE_TEXT_H_

#include <string>
#include <string_view>

namespace kiln::core {

// A drive path (optionally behind `\\?\` or `\??\`) with backslashes only and
// no "." or ".." segment, or a name beginning with "nul".
bool IsNormalizedAbsolutePath(std::wstring_view path);

// `\\?\` + path, unless the path is empty, begins with "nul" or already has a
// device prefix.
std::wstring EnsureDevicePrefix(std::wstring_view path);

// "ERROR: <source>(<line>): <function>(<argument>): <message>".
std::wstring ComposeErrorMessage(const wchar_t* source, int line,
                                 const wchar_t* function,
                                 const std::wstring& argument,
                                 const std::wstring& message);

}  // namespace kiln::core

#endif  // KILN_CORE_NATIVE_FILE_TEXT_H_
