/*
 * Creates uniquely named folders under the temporary directory and deletes each tree when its
 * ScopedFolder is destroyed. Creating, writing and deleting go through Long, while the current
 * directory is set and read with plain paths.
 */
#include "util/test_folder.h"

#include <cstdlib>

#include "util/win32.h"

namespace kiln::test {
namespace {

// Every call below takes the long-path form, so folders deeper than 260
// characters can be made and removed.
std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

// Works depth first, because RemoveDirectoryW accepts only an empty folder. Results are not
// checked, so an entry that cannot be deleted leaves its parent folders in place.
void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(Long(path + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      // `continue` still evaluates the loop condition, so the search moves on.
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        DeleteFileW(Long(child).c_str());
      }
    } while (FindNextFileW(search, &entry));
    // Closed before the folder is removed, since an open search handle keeps it in use.
    FindClose(search);
  }
  RemoveDirectoryW(Long(path).c_str());
}

}  // namespace

ScopedFolder::ScopedFolder() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  // Shared by all instances: process 12 tries kiln-util-12-1, then kiln-util-12-2. A name left on
  // disk just moves on to the next number.
  static int counter = 0;
  for (;;) {
    path_ = std::wstring(temp, length) + L"kiln-util-" +
            std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter);
    if (MakeFolder(path_)) return;
    // Another error would repeat for every name and loop forever.
    if (GetLastError() != ERROR_ALREADY_EXISTS) std::abort();
  }
}

ScopedFolder::~ScopedFolder() { RemoveTree(path_); }

std::wstring ScopedFolder::Child(std::wstring_view relative) const {
  std::wstring child = path_ + L"\\";
  child += relative;
  return child;
}

bool MakeFolder(const std::wstring& path) {
  return CreateDirectoryW(Long(path).c_str(), nullptr) != 0;
}

bool WriteFile(const std::wstring& path, std::string_view bytes) {
  HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // The `::` selects the Win32 function, and a short write counts as failure.
  const bool ok =
      ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                  &written, nullptr) &&
      written == bytes.size();
  CloseHandle(file);
  return ok;
}

// previous_ is declared before ok_, so the old directory is saved before the change.
ScopedCurrentDirectory::ScopedCurrentDirectory(const std::wstring& path)
    : previous_(CurrentDirectory()),
      ok_(SetCurrentDirectoryW(path.c_str()) != 0) {}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
  SetCurrentDirectoryW(previous_.c_str());
}

std::wstring CurrentDirectory() {
  // This size counts the terminator, the second call's result does not: 8, then 7 for C:\Work.
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring directory(size, L'\0');
  directory.resize(GetCurrentDirectoryW(size, directory.data()));
  return directory;
}

std::wstring Lower(std::wstring_view text) {
  std::wstring lower(text);
  for (wchar_t& c : lower) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return lower;
}

bool RunningUnderWine() {
  // Wine's ntdll exports this extra function.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr &&
         GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace kiln::test
