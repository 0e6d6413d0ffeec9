#include "util/child_process.h"

#include "util/error_text.h"
#include "util/win32.h"

namespace kiln::util {
namespace {

// A child whose exit code cannot be read must not pass for a success.
constexpr uint32_t kUnknownExitCode = 0xFFFFFFFF;

}  // namespace

ChildProcess::ChildProcess(wchar_t* command_line, bool no_window,
                           const wchar_t* program) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(program, command_line, nullptr, nullptr, FALSE,
                      no_window ? CREATE_NO_WINDOW : 0, nullptr, nullptr,
                      &startup, &info)) {
    error_code_ = GetLastError();
    error_text_ = LastErrorText();
    return;
  }
  thread_ = ObjectHandle(info.hThread);
  process_ = ObjectHandle(info.hProcess);
}

// Without the wait the child may still run, and its exit code would read as
// STILL_ACTIVE.
uint32_t ChildProcess::Wait() const {
  DWORD exit_code = 0;
  const bool ended =
      WaitForSingleObject(process_.get(), INFINITE) == WAIT_OBJECT_0;
  return ended && GetExitCodeProcess(process_.get(), &exit_code)
             ? exit_code
             : kUnknownExitCode;
}

}  // namespace kiln::util
