// Native file functions. They never print and never end the process: each
// returns an error message, empty on success, in the form of
// core::ComposeErrorMessage. Their text rules are core/native_file_text.h's.
#ifndef KILN_SRC_MAIN_NATIVE_WINDOWS_FILE_H_
#define KILN_SRC_MAIN_NATIVE_WINDOWS_FILE_H_

#include <cstdint>
#include <memory>
#include <string>

namespace kiln::windows {

// Fills `result` with the NUL-terminated long form of an absolute,
// normalised path (8.3 short names expanded), asking the system with `\\?\`
// in front. `result` is replaced only on success, and only with a buffer the
// system filled: a long form that grows between the size query and the copy
// is asked for again, and a failed copy is an error.
std::wstring GetLongPath(const wchar_t* path,
                         std::unique_ptr<wchar_t[]>* result);

// core::ComposeErrorMessage with the system's text for `error_code` as the
// message.
std::wstring ComposeErrorMessage(const wchar_t* source, int line,
                                 const wchar_t* function,
                                 const std::wstring& argument,
                                 uint32_t error_code);

}  // namespace kiln::windows

#endif  // KILN_SRC_MAIN_NATIVE_WINDOWS_FILE_H_
