// Starting a child process on the launcher's console and waiting for it.
#ifndef KILN_UTIL_CHILD_PROCESS_H_
#define KILN_UTIL_CHILD_PROCESS_H_

#include <cstdint>
#include <string>

namespace kiln::launcher {

struct ChildOutcome {
  bool started = false;
  // The child's, when it started; 0xFFFFFFFF when the wait for it or the
  // reading of its exit code failed.
  uint32_t exit_code = 0;
  uint32_t error_code = 0;  // the system's, when it did not
  std::string error_text;   // LastErrorText() of the failed start
};

// Starts the program named by the first token of `command_line` (a bare name
// is found by the system's search), in the launcher's environment and current
// directory, without handle inheritance, and waits for it without a time
// limit. `command_line` must be writable: the system may change it.
ChildOutcome RunChildProcess(wchar_t* command_line, bool no_window);

}  // namespace kiln::launcher

#endif  // KILN_UTIL_CHILD_PROCESS_H_
