#include "tests/support/process_runner.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "core/command_line.h"
#include "tests/support/utf8.h"
#include "util/handle.h"
#include "util/win32.h"

namespace kiln::test {
namespace {

using util::FileHandle;
using util::ObjectHandle;

[[noreturn]] void ThrowError(std::string_view what, DWORD error) {
  throw std::runtime_error(std::string(what) + " failed with error " +
                           std::to_string(error));
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool NameBefore(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()),
                              TRUE) == CSTR_LESS_THAN;
}

// Hidden per-drive entries such as "=C:=C:\" start with "=", so the name
// ends at the first "=" after the first character.
std::wstring_view NameOf(std::wstring_view entry) {
  return entry.substr(0, entry.find(L'=', 1));
}

std::vector<std::wstring> CurrentEnvironment() {
  wchar_t* const block = GetEnvironmentStringsW();
  std::vector<std::wstring> entries;
  for (const wchar_t* entry = block; *entry != L'\0';
       entry += wcslen(entry) + 1) {
    entries.emplace_back(entry);
  }
  FreeEnvironmentStringsW(block);
  return entries;
}

std::wstring EnvironmentBlock(
    const std::map<std::wstring, std::optional<std::wstring>>& changes) {
  std::vector<std::wstring> entries = CurrentEnvironment();
  for (const auto& [name, value] : changes) {
    // Captured by a name of its own: Clang 14 does not capture a structured
    // binding.
    std::erase_if(entries, [&changed = name](const std::wstring& entry) {
      return SameName(NameOf(entry), changed);
    });
    if (value.has_value()) entries.push_back(name + L"=" + *value);
  }
  // The order Windows keeps its own blocks in.
  std::sort(entries.begin(), entries.end(),
            [](const std::wstring& a, const std::wstring& b) {
              return NameBefore(NameOf(a), NameOf(b));
            });
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block += L'\0';
  }
  // A block ends with an empty entry; an empty block is two NULs.
  block += L'\0';
  if (entries.empty()) block += L'\0';
  return block;
}

SECURITY_ATTRIBUTES Inheritable() {
  return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
}

struct Pipe {
  ObjectHandle read;   // stays with the test
  ObjectHandle write;  // inherited by the child
};

Pipe OutputPipe() {
  SECURITY_ATTRIBUTES attributes = Inheritable();
  HANDLE read;
  HANDLE write;
  if (!CreatePipe(&read, &write, &attributes, 0))
    ThrowError("CreatePipe", GetLastError());
  Pipe pipe{ObjectHandle(read), ObjectHandle(write)};
  if (!SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0)) {
    ThrowError("SetHandleInformation", GetLastError());
  }
  return pipe;
}

FileHandle InputFrom(const std::wstring& name) {
  SECURITY_ATTRIBUTES attributes = Inheritable();
  FileHandle input(CreateFileW(name.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                               OPEN_EXISTING, 0, nullptr));
  if (input.get() == INVALID_HANDLE_VALUE)
    ThrowError("CreateFileW(input)", GetLastError());
  return input;
}

// Closing the job kills whatever is still in it, so no process of a test
// outlives its run.
ObjectHandle KillOnCloseJob() {
  ObjectHandle job(CreateJobObjectW(nullptr, nullptr));
  if (job.get() == nullptr) ThrowError("CreateJobObjectW", GetLastError());
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation,
                               &limits, sizeof limits)) {
    ThrowError("SetInformationJobObject", GetLastError());
  }
  return job;
}

// Ends when every holder of the write end has closed it. Zero-byte reads
// are the child's empty writes, not the end.
std::string ReadAll(HANDLE pipe) {
  std::string bytes;
  char buffer[4096];
  DWORD count = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &count, nullptr)) {
    bytes.append(buffer, count);
  }
  return bytes;
}

struct StartedChild {
  ObjectHandle process;
  Pipe out;
  Pipe err;
};

// A child's pipes are inheritable only while this lock is held, so that a
// child started at the same time from another thread cannot inherit them
// and keep them open.
std::mutex inheritance_mutex;

// What only Wine does, and only under load, is tried once more: a start that
// fails with ERROR_INTERNAL_ERROR. Windows does not fail so; the launcher
// passes every failure on as it is, and never retries.
constexpr DWORD kWineStartHiccup = ERROR_INTERNAL_ERROR;

// Each retry is printed among gtest's lines, so that a run shows how often
// Wine needed one.
void ReportRetry(const std::string& what, const std::wstring& command_line) {
  std::printf("[ RETRY    ] %s, once more: %s\n", what.c_str(),
              ToUtf8(command_line).c_str());
  std::fflush(stdout);
}

StartedChild Start(std::wstring command_line, const RunOptions& options,
                   const ObjectHandle& job) {
  std::wstring environment;
  if (!options.environment.empty()) {
    environment = EnvironmentBlock(options.environment);
  }
  const std::lock_guard<std::mutex> lock(inheritance_mutex);
  StartedChild child{ObjectHandle(), OutputPipe(), OutputPipe()};
  const FileHandle input =
      InputFrom(options.input_file.empty() ? L"NUL" : options.input_file);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = child.out.write.get();
  startup.hStdError = child.err.write.get();
  PROCESS_INFORMATION info{};
  // Suspended until it is in the job, so that whatever it starts is too.
  const auto create = [&] {
    return CreateProcessW(
        nullptr, command_line.data(), nullptr, nullptr,
        /*bInheritHandles=*/TRUE, CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
        environment.empty() ? nullptr : environment.data(),
        options.current_directory.empty() ? nullptr
                                          : options.current_directory.c_str(),
        &startup, &info);
  };
  // Under many parallel starts Wine now and then fails a start with
  // ERROR_INTERNAL_ERROR: the new process ended inside Wine's own start-up,
  // before it reported itself started. It was to start suspended, so none
  // of the program ran and starting it again is safe.
  if (!create()) {
    DWORD error = GetLastError();
    if (error == kWineStartHiccup) {
      ReportRetry("Wine failed the start with error 1359", command_line);
      error = create() ? ERROR_SUCCESS : GetLastError();
    }
    if (error != ERROR_SUCCESS) {
      ThrowError("CreateProcessW of " + ToUtf8(command_line), error);
    }
  }
  child.process = ObjectHandle(info.hProcess);
  const ObjectHandle thread(info.hThread);
  if (!AssignProcessToJobObject(job.get(), child.process.get())) {
    const DWORD error = GetLastError();
    TerminateProcess(child.process.get(), error);
    ThrowError("AssignProcessToJobObject", error);
  }
  ResumeThread(thread.get());
  // The child holds its own copies; the test must see the pipes end with it.
  child.out.write = ObjectHandle();
  child.err.write = ObjectHandle();
  return child;
}

bool EndsBefore(HANDLE process,
                std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  const DWORD wait = static_cast<DWORD>(std::max<int64_t>(left.count(), 0));
  return WaitForSingleObject(process, wait) == WAIT_OBJECT_0;
}

ProcessResult RunOnce(const std::wstring& command_line,
                      const RunOptions& options) {
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  const ObjectHandle job = KillOnCloseJob();
  const StartedChild child = Start(command_line, options, job);
  // Both streams are drained at once: a child that fills one pipe while the
  // test waits on the other would never end.
  auto out = std::async(std::launch::async, ReadAll, child.out.read.get());
  auto err = std::async(std::launch::async, ReadAll, child.err.read.get());
  const bool ended = EndsBefore(child.process.get(), deadline) &&
                     out.wait_until(deadline) == std::future_status::ready &&
                     err.wait_until(deadline) == std::future_status::ready;
  if (!ended) {
    // The readers end once every process that holds a pipe is gone.
    TerminateJobObject(job.get(), 1);
    out.wait();
    err.wait();
    throw std::runtime_error("timed out after " +
                             std::to_string(options.timeout.count()) +
                             " ms: " + ToUtf8(command_line));
  }
  DWORD exit_code = 0;
  if (!GetExitCodeProcess(child.process.get(), &exit_code)) {
    ThrowError("GetExitCodeProcess", GetLastError());
  }
  return ProcessResult{exit_code, out.get(), err.get()};
}

// The launcher's report of the same hiccup when it started its own child:
// its exit code is the error, after the two lines of a failed start.
bool LauncherMetWinesStartHiccup(const ProcessResult& result) {
  return result.exit_code == kWineStartHiccup &&
         result.err.find("LAUNCHER ERROR: Cannot launch process: ") !=
             std::string::npos &&
         result.err.find("Reason: (error: 1359)") != std::string::npos;
}

}  // namespace

std::wstring CommandLineFor(std::wstring_view program,
                            const std::vector<std::wstring>& arguments) {
  std::wstring line = L"\"" + std::wstring(program) + L"\"";
  for (const std::wstring& argument : arguments) {
    line += L' ';
    line += core::QuoteWindowsArgument(argument);
  }
  return line;
}

ProcessResult RunCommandLine(const std::wstring& command_line,
                             const RunOptions& options) {
  ProcessResult result = RunOnce(command_line, options);
  if (LauncherMetWinesStartHiccup(result)) {
    ReportRetry("Wine failed the launcher's start of its child with error 1359",
                command_line);
    result = RunOnce(command_line, options);
  }
  return result;
}

ProcessResult RunProgram(std::wstring_view program,
                         const std::vector<std::wstring>& arguments,
                         const RunOptions& options) {
  return RunCommandLine(CommandLineFor(program, arguments), options);
}

}  // namespace kiln::test
