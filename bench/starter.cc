// The references for the launch-overhead benchmark: the least a program can
// do to stand in for another, starting it with CreateProcessW and waiting;
// and, given a MANIFEST, the least a stand-in that reads one can do: map it
// and make the floor pass of bench/manifest_floor.h before the start, and
// let it go once the child has started.
#include <cstddef>
#include <string>
#include <string_view>

#include "bench/manifest_floor.h"
#include "util/win32.h"

namespace {

// Written, so that the pass is not optimised away.
volatile size_t g_blanks = 0;

// The mapped file, or nullptr.
const char* MapAndPass(const wchar_t* path) {
  const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER size = {};
  if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &size)) {
    return nullptr;
  }
  const HANDLE mapping =
      CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  CloseHandle(file);
  if (mapping == nullptr) return nullptr;
  const char* bytes =
      static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  CloseHandle(mapping);
  if (bytes == nullptr) return nullptr;
  g_blanks = kiln::bench::FloorPass(
      std::string_view(bytes, static_cast<size_t>(size.QuadPart)));
  return bytes;
}

}  // namespace

// starter.exe PROGRAM [MANIFEST]
int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const char* manifest = nullptr;
  if (argc > 2 && (manifest = MapAndPass(argv[2])) == nullptr) return 3;
  std::wstring command_line = L"\"" + std::wstring(argv[1]) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &info)) {
    return static_cast<int>(GetLastError());
  }
  if (manifest != nullptr) UnmapViewOfFile(manifest);
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD exit_code = 1;
  GetExitCodeProcess(info.hProcess, &exit_code);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return static_cast<int>(exit_code);
}
