// Starting a child process on the launcher's console and waiting for it.
#ifndef KILN_UTIL_CHILD_PROCESS_H_
#define KILN_UTIL_CHILD_PROCESS_H_

#include <cstdint>
#include <string>

#include "util/handle.h"

namespace kiln::util {

// A child process started at construction, bound to a job that ends it with
// the launcher; the process handle, then the thread handle, then the job are
// closed when the object goes. Ctrl+C and Ctrl+Break are the child's to
// answer from the first start on (core/console_events.h).
class ChildProcess {
 public:
  // Starts `program`, or without it the program that the first token of
  // `command_line` names, in the launcher's environment and current
  // directory, without handle inheritance. A bare name as that token would be
  // found by the system's search, which looks in the launcher's folder and
  // the current folder first: the caller names the file it found instead.
  // `command_line` must be writable: the system may change it. A child that
  // cannot be bound to the job still starts.
  ChildProcess(wchar_t* command_line, bool no_window,
               const wchar_t* program = nullptr);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  bool started() const { return process_.valid(); }
  bool bound_to_job() const { return job_.valid(); }
  // When it did not start: the system's code, and LastErrorText().
  uint32_t error_code() const { return error_code_; }
  const std::string& error_text() const { return error_text_; }

  // Waits for the started child without a time limit: its exit code, or
  // 0xFFFFFFFF when the wait or the reading of its exit code failed.
  uint32_t Wait() const;

 private:
  // Declared in this order, the process handle is closed first and the job
  // last: closing the job ends what is still in it.
  ObjectHandle job_;
  ObjectHandle thread_;
  ObjectHandle process_;
  uint32_t error_code_ = 0;
  std::string error_text_;
};

}  // namespace kiln::util

#endif  // KILN_UTIL_CHILD_PROCESS_H_
