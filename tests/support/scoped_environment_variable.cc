/*
 * Reads and writes process environment variables, with nullopt standing for unset. The scoped
 * class saves the old value before setting its own and writes it back on destruction, so nested
 * scopes on one name must end in reverse order.
 */
#include "tests/support/scoped_environment_variable.h"

#include <utility>

#include "util/win32.h"

namespace kiln::test {

std::optional<std::wstring> EnvironmentValue(const std::wstring& name) {
  // The size includes the terminating NUL: an empty value still needs 1.
  const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  // On success the second call returns the length without the NUL, so "8000" shrinks from 5 to 4.
  value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), size));
  return value;
}

void SetEnvironmentValue(const std::wstring& name,
                         const std::optional<std::wstring>& value) {
  // A null value pointer deletes the variable.
  SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(
    std::wstring name, const std::optional<std::wstring>& value)
    : name_(std::move(name)), previous_(EnvironmentValue(name_)) {
  SetEnvironmentValue(name_, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
  SetEnvironmentValue(name_, previous_);
}

}  // namespace kiln::test
