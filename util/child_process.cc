#include "util/child_process.h"

#include <atomic>

#include "core/console_events.h"
#include "util/error_text.h"
#include "util/trace.h"
#include "util/win32.h"

namespace kiln::util {
namespace {

// A child whose exit code cannot be read must not pass for a success.
constexpr uint32_t kUnknownExitCode = 0xFFFFFFFF;

// The child that the console handler answers for, while one runs. The
// handler runs on a thread of its own, which the system starts per event.
std::atomic<void*> g_console_child{nullptr};
std::atomic<void*> g_console_child_job{nullptr};

bool SetJobLimits(void* job, DWORD limits) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION information = {};
  information.BasicLimitInformation.LimitFlags = limits;
  return SetInformationJobObject(job, JobObjectExtendedLimitInformation,
                                 &information, sizeof information);
}

// The job ends its process when its last handle closes, which is the
// launcher's end however it comes: an exit, a crash, TerminateProcess. What
// the process starts leaves the job silently, so that a server or daemon of
// the program's own lives on as if the program had been ended directly. The
// job's handle is not inherited. Nothing when the process cannot be bound
// (a job of the caller that allows no nesting), with the system's code.
ObjectHandle JobEndingWithTheLauncher(void* process, uint32_t* error) {
  ObjectHandle job(CreateJobObjectW(nullptr, nullptr));
  if (job.valid() &&
      SetJobLimits(job.get(), JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                  JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK) &&
      AssignProcessToJobObject(job.get(), process)) {
    return job;
  }
  *error = GetLastError();
  return ObjectHandle();
}

BOOL WINAPI AnswerConsoleEvent(DWORD event) {
  const core::ConsoleEventAnswer answer = core::AnswerConsoleEvent(event);
  Trace("console event: $", answer.name);
  void* const job = g_console_child_job.load();
  if (answer.release_child && job != nullptr) {
    SetJobLimits(job, JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK);
  }
  void* const child = g_console_child.load();
  if (answer.wait_for_child && child != nullptr) {
    WaitForSingleObject(child, INFINITE);
  }
  return answer.handled;
}

// Once per process, before the first child starts: from then on Ctrl+C no
// longer ends the launcher before its child.
void AnswerConsoleEvents() {
  static bool answering = false;
  if (!answering) answering = SetConsoleCtrlHandler(&AnswerConsoleEvent, TRUE);
}

}  // namespace

ChildProcess::ChildProcess(wchar_t* command_line, bool no_window,
                           const wchar_t* program) {
  AnswerConsoleEvents();
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  // Suspended until it is bound to the job, so that it can start nothing
  // before.
  const DWORD flags = (no_window ? CREATE_NO_WINDOW : 0) | CREATE_SUSPENDED;
  if (!CreateProcessW(program, command_line, nullptr, nullptr, FALSE, flags,
                      nullptr, nullptr, &startup, &info)) {
    error_code_ = GetLastError();
    error_text_ = LastErrorText();
    return;
  }
  thread_ = ObjectHandle(info.hThread);
  process_ = ObjectHandle(info.hProcess);
  uint32_t job_error = 0;
  job_ = JobEndingWithTheLauncher(process_.get(), &job_error);
  if (job_.valid()) {
    Trace("child bound to a job that ends it with the copy");
  } else {
    Trace("child not bound to a job (error #): it may outlive the copy",
          job_error);
  }
  g_console_child_job = job_.get();
  g_console_child = process_.get();
  // A child left suspended would be waited for forever: it ends instead,
  // with the system's code as its exit code.
  if (ResumeThread(thread_.get()) == static_cast<DWORD>(-1)) {
    TerminateProcess(process_.get(), GetLastError());
  }
}

// The handler must not wait for a handle that is about to be closed.
ChildProcess::~ChildProcess() {
  g_console_child = nullptr;
  g_console_child_job = nullptr;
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
