/*
 * Saves the process-wide current directory before changing it and puts it back when the scope
 * ends.
 */
#include "tests/support/current_directory.h"

#include "util/win32.h"

namespace kiln::test {

std::wstring CurrentDirectory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring directory(size, L'\0');
  // The first call counts the terminating NUL, the second does not, so this trims it.
  directory.resize(GetCurrentDirectoryW(size, directory.data()));
  return directory;
}

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::wstring& path)
    : previous_(CurrentDirectory()),
      ok_(SetCurrentDirectoryW(path.c_str()) != 0) {}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
  SetCurrentDirectoryW(previous_.c_str());
}

}  // namespace kiln::test
