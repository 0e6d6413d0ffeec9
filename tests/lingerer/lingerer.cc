// A program that outlives its start, for the tests of what ends with a
// launcher copy: it starts a helper of its own (itself, with the argument
// "--helper"), writes "<its process id> <the helper's>" to the file that
// KILN_LINGER_FILE names, and then sleeps KILN_LINGER_MS milliseconds (30
// seconds when unset), as the helper does. Without KILN_LINGER_FILE it
// starts no helper and writes nothing. Any other arguments are ignored, so
// that a launcher copy can start it as its interpreter.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/win32.h"

namespace {

DWORD LingerMilliseconds() {
  const wchar_t* const value = _wgetenv(L"KILN_LINGER_MS");
  return value == nullptr ? 30000 : static_cast<DWORD>(_wtoi(value));
}

// The helper runs detached from this process's handles: nothing inherited.
DWORD StartHelper() {
  wchar_t own_path[MAX_PATH];
  GetModuleFileNameW(nullptr, own_path, MAX_PATH);
  std::wstring command_line = L"\"" + std::wstring(own_path) + L"\" --helper";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(own_path, command_line.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &info)) {
    return 0;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return info.dwProcessId;
}

// Written under another name first, so that a reader never sees half a line.
bool WriteIds(const wchar_t* path, DWORD own, DWORD helper) {
  const std::wstring partial = std::wstring(path) + L".partial";
  FILE* file = _wfopen(partial.c_str(), L"w");
  if (file == nullptr) return false;
  std::fprintf(file, "%lu %lu\n", own, helper);
  std::fclose(file);
  return MoveFileExW(partial.c_str(), path, MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool helper = argc > 1 && std::wstring_view(argv[1]) == L"--helper";
  const wchar_t* const file = _wgetenv(L"KILN_LINGER_FILE");
  if (!helper && file != nullptr &&
      !WriteIds(file, GetCurrentProcessId(), StartHelper())) {
    return 2;
  }
  Sleep(LingerMilliseconds());
  return 0;
}
