#include "util/secure_random.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/iat_patch.h"
#include "util/win32.h"

namespace kiln::util {
namespace {

using LoadLibraryExFunction = HMODULE WINAPI(LPCWSTR, HANDLE, DWORD);

struct LibraryLoad {
  std::wstring name;
  DWORD flags;
};

LoadLibraryExFunction* real_load_library = nullptr;
std::vector<LibraryLoad> library_loads;

HMODULE WINAPI RecordingLoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags) {
  library_loads.push_back({name, flags});
  return real_load_library(name, file, flags);
}

// A DLL named without its folder is searched for in the program's own folder
// first: a bcrypt.dll planted beside a launcher copy would run inside it.
TEST(SecureRandomSourceTest, LoadsBcryptFromTheSystemFolderAlone) {
  const test::ScopedIatPatch<LoadLibraryExFunction> patch(
      "kernel32.dll", "LoadLibraryExW", &RecordingLoadLibraryExW);
  real_load_library = patch.original();
  library_loads.clear();
  const SecureRandomSource source;
  EXPECT_TRUE(source.available());
  ASSERT_EQ(library_loads.size(), 1u);
  EXPECT_EQ(library_loads[0].name, L"bcrypt.dll");
  EXPECT_EQ(library_loads[0].flags, DWORD{LOAD_LIBRARY_SEARCH_SYSTEM32});
}

}  // namespace
}  // namespace kiln::util
