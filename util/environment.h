// Environment variables of the launcher's own process, which its child
// inherits.
#ifndef KILN_UTIL_ENVIRONMENT_H_
#define KILN_UTIL_ENVIRONMENT_H_

#include <string>

namespace kiln::util {

// true with `value` replaced when the variable is set and not empty; false
// with `value` untouched otherwise.
bool ReadEnv(const wchar_t* name, std::wstring* value);

// Sets the variable (never removes it), in the diagnostics trace too; true
// when the system accepted it.
bool WriteEnv(const wchar_t* name, const std::wstring& value);

}  // namespace kiln::util

#endif  // KILN_UTIL_ENVIRONMENT_H_
