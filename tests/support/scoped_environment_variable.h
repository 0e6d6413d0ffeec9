// Environment variables of the test process, told apart as unset (nothing)
// and set, an empty value included.
//
//   ScopedEnvironmentVariable port(L"DEFAULT_JVM_DEBUG_PORT", L"8000");
//   ScopedEnvironmentVariable cleared(L"RUNFILES_DIR", std::nullopt);
#ifndef KILN_TESTS_SUPPORT_SCOPED_ENVIRONMENT_VARIABLE_H_
#define KILN_TESTS_SUPPORT_SCOPED_ENVIRONMENT_VARIABLE_H_

#include <optional>
#include <string>

namespace kiln::test {

// The variable's value; nothing when it is unset.
std::optional<std::wstring> EnvironmentValue(const std::wstring& name);
// Sets the variable, or unsets it for nothing.
void SetEnvironmentValue(const std::wstring& name,
                         const std::optional<std::wstring>& value);

// Gives a variable a value (or unsets it) for the scope, and then puts back
// what it was: unset stays unset, an empty value comes back set and empty.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(std::wstring name,
                            const std::optional<std::wstring>& value);
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) =
      delete;
  ~ScopedEnvironmentVariable();

 private:
  std::wstring name_;
  std::optional<std::wstring> previous_;
};

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_SCOPED_ENVIRONMENT_VARIABLE_H_
