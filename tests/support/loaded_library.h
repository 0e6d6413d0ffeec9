// A DLL loaded as a host loads it: by LoadLibraryW, from the test program's
// own folder, where the build puts the DLLs that the program tests.
//
//   const LoadedLibrary library(L"nativeplatform.dll");
//   ASSERT_NE(library.module(), nullptr);
//   const auto pop = library.Get<decltype(kiln_sleep_prevention_pop)>(
//       "kiln_sleep_prevention_pop");
#ifndef KILN_TESTS_SUPPORT_LOADED_LIBRARY_H_
#define KILN_TESTS_SUPPORT_LOADED_LIBRARY_H_

#include <string>

#include "util/win32.h"

namespace kiln::test {

// The path of `file_name` in the running program's own folder.
std::wstring BesideProgram(const wchar_t* file_name);

// A DLL beside the program, loaded for the object's lifetime. Each load
// after the last unload starts from fresh static state.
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

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_LOADED_LIBRARY_H_
