#include "util/child_process.h"

#include "util/error_text.h"
#include "util/win32.h"

namespace kiln::launcher {
namespace {

// Closes the process handle, then the thread handle.
class ProcessHandles {
 public:
  explicit ProcessHandles(const PROCESS_INFORMATION& info) : info_(info) {}
  ProcessHandles(const ProcessHandles&) = delete;
  ProcessHandles& operator=(const ProcessHandles&) = delete;
  ~ProcessHandles() {
    CloseHandle(info_.hProcess);
    CloseHandle(info_.hThread);
  }
  HANDLE process() const { return info_.hProcess; }

 private:
  PROCESS_INFORMATION info_;
};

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
  const ProcessHandles handles(info);
  outcome.started = true;
  WaitForSingleObject(handles.process(), INFINITE);
  DWORD exit_code = 0;
  outcome.exit_code = GetExitCodeProcess(handles.process(), &exit_code)
                          ? exit_code
                          : kUnknownExitCode;
  return outcome;
}

}  // namespace kiln::launcher
