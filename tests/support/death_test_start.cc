// Linked into every Windows test program (kiln_add_test). gtest starts the
// child of each death test with CreateProcessA and ends the whole program
// when that fails. Under load Wine now and then fails a start with
// ERROR_INTERNAL_ERROR (1359), which Windows does not do: the child ended in
// Wine's own start-up, before any of its code ran. So the program's import of
// CreateProcessA is redirected here before main, and such a start is tried
// once more, with a line on standard output. Only gtest calls CreateProcessA:
// the launcher's code starts programs with CreateProcessW, never retried.
#include "tests/support/death_test_start.h"

#include <cstdio>

#include "tests/support/iat_patch.h"
#include "util/win32.h"

namespace kiln::test {

decltype(&CreateProcessA) death_test_create_process = nullptr;

namespace {

BOOL WINAPI CreateProcessOnceMoreAfterWinesHiccup(
    LPCSTR application, LPSTR command_line, LPSECURITY_ATTRIBUTES process,
    LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
    LPCSTR directory, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION info) {
  const auto start = [&] {
    return death_test_create_process(application, command_line, process, thread,
                                     inherit, flags, environment, directory,
                                     startup, info);
  };
  if (start()) return TRUE;
  if (GetLastError() != ERROR_INTERNAL_ERROR) return FALSE;
  // On standard output: gtest collects standard error while it starts the
  // child, and would swallow the line.
  std::printf(
      "[ RETRY    ] Wine failed the start of a death test's child with "
      "error 1359, once more: %s\n",
      command_line);
  std::fflush(stdout);
  return start();
}

struct Redirection {
  Redirection() {
    void* const slot = FindImportSlot(GetModuleHandleW(nullptr), "kernel32.dll",
                                      "CreateProcessA");
    death_test_create_process =
        reinterpret_cast<decltype(&CreateProcessA)>(ReadImportSlot(slot));
    WriteImportSlot(slot, reinterpret_cast<uintptr_t>(
                              &CreateProcessOnceMoreAfterWinesHiccup));
  }
} redirection;

}  // namespace
}  // namespace kiln::test
