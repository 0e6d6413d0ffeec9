// Test support: the two DLLs loaded as a host loads them, and what their PE
// headers say. Test-only.
#ifndef KILN_NATIVEPLATFORM_TEST_SUPPORT_H_
#define KILN_NATIVEPLATFORM_TEST_SUPPORT_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "nativeplatform/win32.h"

namespace kiln::nativeplatform::testing {

// The path of `file_name` in the running program's own folder.
std::wstring BesideProgram(const wchar_t* file_name);

// A DLL beside the test program, loaded with LoadLibraryW for the object's
// lifetime. Each load after the last unload starts from fresh static state.
class LoadedLibrary {
 public:
  // `file_name` is a file beside the program (BesideProgram); check
  // `module()` for nullptr.
  explicit LoadedLibrary(const wchar_t* file_name);
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  HMODULE module() const { return module_; }

  // The export `name` (GetProcAddress) as a `Function*`, or nullptr.
  template <typename Function>
  Function* Get(const char* name) const {
    return reinterpret_cast<Function*>(
        reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_;
};

// The names in a loaded module's export table, in table order, and the
// number of exported functions (named or not).
struct ExportTable {
  std::vector<std::string> names;
  std::uint32_t function_count = 0;
};
ExportTable ReadExportTable(HMODULE module);

// The names of the DLLs that a loaded module imports from.
std::vector<std::string> ImportedLibraries(HMODULE module);

// What the loader runs of a module by itself, read from its loaded headers:
// the entry point (its address relative to the module, 0 for none), called
// at load, unload and every thread's start and end, and the TLS directory,
// whose callbacks run at the same times.
std::uint32_t EntryPointAddress(HMODULE module);
bool HasTlsDirectory(HMODULE module);

// Holds each arriving thread until `count` threads have arrived. (The
// toolchain's std::latch never wakes its waiters on Windows.)
class Rendezvous {
 public:
  explicit Rendezvous(int count) : missing_(count) {}
  void ArriveAndWait();

 private:
  std::atomic<int> missing_;
};

}  // namespace kiln::nativeplatform::testing

#endif  // KILN_NATIVEPLATFORM_TEST_SUPPORT_H_
