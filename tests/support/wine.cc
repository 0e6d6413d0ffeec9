#include "tests/support/wine.h"

#include "util/win32.h"

namespace kiln::test {

bool RunningUnderWine() {
  // Only Wine's ntdll exports its version.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr &&
         GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace kiln::test
