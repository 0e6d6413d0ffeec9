// What a loaded module's PE headers say: its imports, its exports, its entry
// point and its TLS directory. The one walk of those tables in the test kit;
// import patching (iat_patch.h) finds its table entries through it.
//
// The linker need not align a table to its structure's type (lld lays them
// out 4-byte aligned, and a thunk is 8 bytes), so every structure is copied
// out with memcpy, never read through a cast pointer.
#ifndef KILN_TESTS_SUPPORT_PE_IMAGE_H_
#define KILN_TESTS_SUPPORT_PE_IMAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "util/win32.h"

namespace kiln::test {

// A function that a module imports by name.
struct NamedImport {
  std::string library;  // as the import table spells it
  std::string function;
  // The function's import address table entry, which calls jump through; it
  // may be misaligned, so read and write it with memcpy.
  void* slot;
};

// Every function that `module` imports by name, in table order.
std::vector<NamedImport> NamedImports(HMODULE module);

// The names of the DLLs that `module` imports from, in table order.
std::vector<std::string> ImportedLibraries(HMODULE module);

// A module's exports as the loader resolves them: each name, in table order,
// with the function it reaches (its address relative to the module, 0 for
// none), and the functions that only an ordinal reaches. The address table
// may have empty slots, which export nothing: lld leaves the one of ordinal
// 0 empty.
struct NamedExport {
  std::string name;
  std::uint32_t function;
};
struct ExportTable {
  std::vector<NamedExport> named;
  std::vector<std::uint32_t> unnamed;
};
ExportTable ReadExportTable(HMODULE module);

// What the loader runs of a module by itself: the entry point (its address
// relative to the module, 0 for none), called at load, unload and every
// thread's start and end, and the TLS directory, whose callbacks run at the
// same times.
std::uint32_t EntryPointAddress(HMODULE module);
bool HasTlsDirectory(HMODULE module);

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_PE_IMAGE_H_
