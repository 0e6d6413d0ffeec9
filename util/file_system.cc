#include "util/file_system.h"

#include <string>

#include "util/win32.h"
#include "util/windows_path.h"

namespace kiln::util {
namespace {

// All bits set for a path that is missing or cannot be read; that value has
// the directory bit set too.
DWORD AttributesAt(const std::wstring& path) {
  return GetFileAttributesW(path.c_str());
}

DWORD AttributesOf(std::wstring_view path) {
  return AttributesAt(ToAbsoluteWindowsPath(path));
}

}  // namespace

bool FileExists(std::wstring_view path) {
  return (AttributesOf(path) & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FileExistsAt(const std::wstring& path) {
  return (AttributesAt(path) & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(std::wstring_view path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool DeleteFileAt(std::wstring_view path) {
  return DeleteFileW(ToAbsoluteWindowsPath(path).c_str()) != 0;
}

}  // namespace kiln::util
