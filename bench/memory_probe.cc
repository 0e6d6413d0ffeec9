// The child of the launch memory benchmark: writes its parent process's peak
// private bytes, private bytes and peak working set to the file that
// KILN_PROBE_OUTPUT names. The parent is still waiting for it, so its
// figures include everything it held before the start.
#include <cstdio>

#include "util/win32.h"
// After windows.h, which they need.
#include <psapi.h>
#include <tlhelp32.h>

namespace {

DWORD ParentId() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  DWORD parent = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) {
      parent = entry.th32ParentProcessID;
    }
  }
  CloseHandle(snapshot);
  return parent;
}

}  // namespace

int wmain() {
  wchar_t output[MAX_PATH];
  if (GetEnvironmentVariableW(L"KILN_PROBE_OUTPUT", output, MAX_PATH) == 0) {
    return 2;
  }
  const HANDLE parent =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ParentId());
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof counters;
  if (parent == nullptr ||
      !K32GetProcessMemoryInfo(
          parent, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
          sizeof counters)) {
    return 3;
  }
  FILE* file = _wfopen(output, L"w");
  if (file == nullptr) return 4;
  std::fprintf(file, "%zu %zu %zu\n", counters.PeakPagefileUsage,
               counters.PrivateUsage, counters.PeakWorkingSetSize);
  std::fclose(file);
  return 0;
}
