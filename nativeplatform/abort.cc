#include "nativeplatform/abort.h"

#include "nativeplatform/win32.h"

namespace kiln::nativeplatform {
namespace {

// What abort() ends a process with, which hosts and their tests already see.
constexpr UINT kAbortExitCode = 3;

}  // namespace

void Abort(std::string_view line) {
  // Straight to the handle: nothing is buffered that would need a flush.
  if (!line.empty()) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(),
              static_cast<DWORD>(line.size()), &written, nullptr);
  }
  // Not ExitProcess: that would run every DLL's detach handling, the host's
  // included, after the other threads were stopped wherever they were, maybe
  // holding the locks that handling needs.
  TerminateProcess(GetCurrentProcess(), kAbortExitCode);
  // Terminating the calling process does not return; should it ever, the
  // trap still ends the process rather than the host.
  __builtin_trap();
}

}  // namespace kiln::nativeplatform
