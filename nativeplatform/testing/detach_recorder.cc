// detach_recorder.dll, test-only: a DLL of the host's own, whose detach
// handling writes "detached" into the file that it was last given. A host
// that ends by ExitProcess runs that handling; one ended by TerminateProcess
// does not, and the file stays missing.
#include "nativeplatform/testing/detach_recorder.h"

#include <cwchar>

#include "nativeplatform/win32.h"

namespace {

wchar_t record_path[MAX_PATH] = L"";

void RecordDetach() {
  if (record_path[0] == L'\0') return;
  const HANDLE file =
      CreateFileW(record_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, "detached", 8, &written, nullptr);
  CloseHandle(file);
}

}  // namespace

extern "C" void kiln_testing_record_detach_to(const wchar_t* path) {
  std::wcsncpy(record_path, path, MAX_PATH - 1);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) RecordDetach();
  return TRUE;
}
