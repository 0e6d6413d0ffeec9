#include "tests/support/iat_patch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kiln::test {
namespace {

template <typename T>
T* At(HMODULE module, DWORD rva) {
  return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

// The entry of `function` among one DLL's imports, or nullptr. The lookup
// table (OriginalFirstThunk) keeps the names; the address table
// (FirstThunk) runs parallel to it and holds what calls jump through.
uintptr_t* FindInDescriptor(HMODULE module,
                            const IMAGE_IMPORT_DESCRIPTOR& descriptor,
                            const char* function) {
  auto* names = At<IMAGE_THUNK_DATA>(module, descriptor.OriginalFirstThunk);
  auto* slots = At<IMAGE_THUNK_DATA>(module, descriptor.FirstThunk);
  for (; names->u1.AddressOfData != 0; ++names, ++slots) {
    if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
    const auto* by_name = At<IMAGE_IMPORT_BY_NAME>(
        module, static_cast<DWORD>(names->u1.AddressOfData));
    if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) ==
        0) {
      return reinterpret_cast<uintptr_t*>(&slots->u1.Function);
    }
  }
  return nullptr;
}

}  // namespace

uintptr_t* TryFindImportSlot(HMODULE module, const char* dll,
                             const char* function) {
  const auto* dos = At<IMAGE_DOS_HEADER>(module, 0);
  const auto* nt = At<IMAGE_NT_HEADERS>(module, dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress != 0) {
    for (auto* descriptor =
             At<IMAGE_IMPORT_DESCRIPTOR>(module, imports.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
      if (_stricmp(At<const char>(module, descriptor->Name), dll) != 0) {
        continue;
      }
      if (uintptr_t* slot = FindInDescriptor(module, *descriptor, function)) {
        return slot;
      }
    }
  }
  return nullptr;
}

uintptr_t* FindImportSlot(HMODULE module, const char* dll,
                          const char* function) {
  if (uintptr_t* slot = TryFindImportSlot(module, dll, function)) return slot;
  std::fprintf(stderr, "iat_patch: the module does not import %s!%s\n", dll,
               function);
  std::abort();
}

void WriteImportSlot(uintptr_t* slot, uintptr_t value) {
  DWORD old_protection = 0;
  if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old_protection)) {
    std::fprintf(stderr, "iat_patch: VirtualProtect failed (error %lu)\n",
                 GetLastError());
    std::abort();
  }
  *slot = value;
  VirtualProtect(slot, sizeof *slot, old_protection, &old_protection);
}

}  // namespace kiln::test
