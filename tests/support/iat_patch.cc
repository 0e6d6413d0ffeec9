/*
 * Finds a function's import slot by walking the module's named imports, then reads or overwrites
 * the pointer there. A slot that is not found, or cannot be made writable, aborts the process.
 */
#include "tests/support/iat_patch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/support/pe_image.h"

namespace kiln::test {

void* FindImportSlot(HMODULE module, const char* dll, const char* function) {
  for (const NamedImport& import : NamedImports(module)) {
    // DLL names match without regard to case, function names exactly.
    if (_stricmp(import.library.c_str(), dll) == 0 &&
        import.function == function) {
      return import.slot;
    }
  }
  std::fprintf(stderr, "iat_patch: the module does not import %s!%s\n", dll,
               function);
  std::abort();
}

uintptr_t ReadImportSlot(const void* slot) {
  uintptr_t value;
  std::memcpy(&value, slot, sizeof value);
  return value;
}

void WriteImportSlot(void* slot, uintptr_t value) {
  DWORD old_protection = 0;
  if (!VirtualProtect(slot, sizeof value, PAGE_READWRITE, &old_protection)) {
    std::fprintf(stderr, "iat_patch: VirtualProtect failed (error %lu)\n",
                 GetLastError());
    std::abort();
  }
  std::memcpy(slot, &value, sizeof value);
  // The call needs somewhere to store the previous protection even here, so the variable is
  // reused.
  VirtualProtect(slot, sizeof value, old_protection, &old_protection);
}

}  // namespace kiln::test
