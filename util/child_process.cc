#include "util/child_process.h"

#include "util/error_text.h"
#include "util/handle.h"
#include "util/win32.h"

namespace kiln::launcher {
namespace {

// A child whose exit code cannot be read must not pass for a success.
constexpr uint32_t kUnknownExitCode = 0xFFFFFFFF;

}  // namespace

ChildOutcome RunChildProcess(wchar_t* command_line, bool no_window) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  ChildOutcome outcome;
  if (!CreateProcessW(nullptr, command_line, nullptr, nullptr, FALSE,
                      no_window ? CREATE_NO_WINDOW : 0, nullptr, nullptr,
                      &startup, &info)) {
    outcome.error_code = GetLastError();
    outcome.error_text = LastErrorText();
    return outcome;
  }
  // Declared in this order, the process handle is closed first.
  const ObjectHandle thread(info.hThread);
  const ObjectHandle process(info.hProcess);
  outcome.started = true;
  // Without the wait the child may still run, and its exit code would read
  // as STILL_ACTIVE.
  DWORD exit_code = 0;
  const bool ended =
      WaitForSingleObject(process.get(), INFINITE) == WAIT_OBJECT_0;
  outcome.exit_code = ended && GetExitCodeProcess(process.get(), &exit_code)
                          ? exit_code
                          : kUnknownExitCode;
  return outcome;
}

}  // namespace kiln::launcher
