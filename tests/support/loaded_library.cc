/*
 * Ties a DLL's load and unload to an object's lifetime, with a full path built from the running
 * program's own.
 */
#include "tests/support/loaded_library.h"

namespace kiln::test {

std::wstring BesideProgram(const wchar_t* file_name) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(),
                                            static_cast<DWORD>(path.size()));
    // A truncated path returns the full buffer size, so only a shorter length is complete;
    // otherwise 260 grows to 520 and so on.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/") + 1) + file_name;
}

LoadedLibrary::LoadedLibrary(const wchar_t* file_name)
    : module_(LoadLibraryW(BesideProgram(file_name).c_str())) {}

LoadedLibrary::~LoadedLibrary() {
  if (module_ != nullptr) FreeLibrary(module_);
}

}  // namespace kiln::test
