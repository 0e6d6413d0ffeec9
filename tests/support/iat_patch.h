// Test-only redirection of one imported function, by rewriting the import
// address table of a loaded module. Production code keeps its real calls; a
// test swaps the table entry for the duration of a scope, typically inside a
// death test so that the rest of the program never sees the swap.
#ifndef KILN_TESTS_SUPPORT_IAT_PATCH_H_
#define KILN_TESTS_SUPPORT_IAT_PATCH_H_

#include <cstdint>

// The DLL's tests use this too; they share only this header-only gateway
// with the launcher.
#include "util/win32.h"

namespace kiln::test {

// `module`'s import address table entry for `dll`!`function` (`dll`
// compared without regard to case, e.g. "kernel32.dll"). Ends the process
// with a message on standard error when the module does not import it by
// name. The entry may be misaligned: read and write it with the two below.
void* FindImportSlot(HMODULE module, const char* dll, const char* function);

uintptr_t ReadImportSlot(const void* slot);
void WriteImportSlot(void* slot, uintptr_t value);

// While alive, every call that `module` (by default the test executable
// itself) makes to `dll`!`function` goes to `replacement`:
//
//   DWORD WINAPI FailingGetCurrentDirectoryW(DWORD, LPWSTR) {
//     SetLastError(ERROR_ACCESS_DENIED);
//     return 0;
//   }
//   ScopedIatPatch patch("kernel32.dll", "GetCurrentDirectoryW",
//                        &FailingGetCurrentDirectoryW);
//
// `original()` is what the entry held before, for replacements that forward.
template <typename Function>
class ScopedIatPatch {
 public:
  ScopedIatPatch(const char* dll, const char* function, Function* replacement)
      : ScopedIatPatch(GetModuleHandleW(nullptr), dll, function, replacement) {}
  ScopedIatPatch(HMODULE module, const char* dll, const char* function,
                 Function* replacement)
      : slot_(FindImportSlot(module, dll, function)),
        original_(ReadImportSlot(slot_)) {
    WriteImportSlot(slot_, reinterpret_cast<uintptr_t>(replacement));
  }
  ScopedIatPatch(const ScopedIatPatch&) = delete;
  ScopedIatPatch& operator=(const ScopedIatPatch&) = delete;
  ~ScopedIatPatch() { WriteImportSlot(slot_, original_); }

  Function* original() const { return reinterpret_cast<Function*>(original_); }

 private:
  void* slot_;
  uintptr_t original_;
};

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_IAT_PATCH_H_
