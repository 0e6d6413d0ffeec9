// The reference for the launch-overhead benchmark: the least a program can do
// to stand in for another, starting it with CreateProcessW and waiting.
#include <string>

#include "util/win32.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  std::wstring command_line = L"\"" + std::wstring(argv[1]) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &info)) {
    return static_cast<int>(GetLastError());
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD exit_code = 1;
  GetExitCodeProcess(info.hProcess, &exit_code);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return static_cast<int>(exit_code);
}
