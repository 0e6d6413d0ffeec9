#include "tests/support/tool_runner.h"

#include <stdexcept>

#include "tests/support/file_bytes.h"

#ifdef _WIN32
#include "tests/support/process_runner.h"
#include "tests/support/test_files.h"
#include "tests/support/utf8.h"
#include "util/win32.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#endif

namespace kiln::test {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what);
}

#ifdef _WIN32
// The tool's C runtime writes "\n" as "\r\n" in text mode.
std::string WithUnixLineEnds(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' || text.substr(i + 1, 1) != "\n") out += text[i];
  }
  return out;
}
#else
// Reads both pipes to their ends, whichever the child fills first.
void Drain(int out_fd, int err_fd, std::string* out, std::string* err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) Fail("poll failed");
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(count));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}
#endif

fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// The value of the option `brief` or `name` of a write command, as the
// tool takes it; empty when it is not given.
std::string OptionValue(const std::vector<std::string>& args,
                        std::string_view brief, std::string_view name) {
  const std::string with_equal_sign = std::string(name) + "=";
  for (size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
    if ((args[i] == brief || args[i] == name) && i + 1 < args.size()) {
      return args[i + 1];
    }
    if (args[i].starts_with(with_equal_sign)) {
      return args[i].substr(with_equal_sign.size());
    }
  }
  return {};
}

// Runs `tool` once, with `input` as standard input when not empty.
ToolResult RunOnce(const fs::path& tool, const std::vector<std::string>& args,
                   const fs::path& input = {});

// Every copy that a test writes goes through show --json and back through
// write --entries-json, which must give the same bytes.
void CheckShowWriteRoundTrip(const fs::path& tool,
                             const std::vector<std::string>& write_args) {
  const std::string output = OptionValue(write_args, "-o", "--output");
  const std::string launcher = OptionValue(write_args, "-l", "--launcher");
  if (output.empty() || output == "-") return;
  const ToolResult shown = RunOnce(tool, {"show", "--json", output});
  const std::string json = output + ".round-trip.json";
  const std::string again = output + ".round-trip.exe";
  WriteFileBytes(PathOf(json), shown.out);
  std::vector<std::string> args = {"write", "-o", again, "--entries-json",
                                   json};
  if (!launcher.empty()) args.insert(args.end(), {"-l", launcher});
  const ToolResult written = RunOnce(tool, args);
  const bool same =
      written.exit_code == 0 &&
      ReadExistingFile(PathOf(again)) == ReadExistingFile(PathOf(output));
  std::error_code ignored;
  fs::remove(PathOf(json), ignored);
  fs::remove(PathOf(again), ignored);
  if (!same) {
    Fail("show --json and write --entries-json did not give " + output +
         " again: " + written.err + "\n" + shown.out);
  }
}

}  // namespace

fs::path ToolUnderTest() {
#ifdef _WIN32
  return BuildFile("maker/launcher-maker.exe");
#else
  const char* tool = std::getenv("KILN_MAKER");
  if (tool == nullptr) Fail("KILN_MAKER is not set");
  return tool;
#endif
}

ToolResult RunTool(const std::vector<std::string>& args) {
  return RunToolAt(ToolUnderTest(), args);
}

ToolResult RunToolAt(const fs::path& tool,
                     const std::vector<std::string>& args) {
  ToolResult result = RunOnce(tool, args);
  if (result.exit_code == 0 && !args.empty() && args[0] == "write") {
    CheckShowWriteRoundTrip(tool, args);
  }
  return result;
}

ToolResult RunToolWithInput(const std::vector<std::string>& args,
                            const fs::path& input) {
  return RunOnce(ToolUnderTest(), args, input);
}

#ifdef _WIN32
namespace {

ToolResult RunOnce(const fs::path& tool, const std::vector<std::string>& args,
                   const fs::path& input) {
  std::vector<std::wstring> wide;
  for (const std::string& arg : args) wide.push_back(FromUtf8(arg));
  // Each run takes milliseconds; a bound well above Wine's slowest start
  // under load fails a tool that loops, instead of the whole test program.
  RunOptions options;
  options.input_file = input.wstring();
  options.timeout = std::chrono::seconds(10);
  const ProcessResult run = RunProgram(tool.wstring(), wide, options);
  return {static_cast<int>(run.exit_code), WithUnixLineEnds(run.out), run.out,
          WithUnixLineEnds(run.err)};
}

}  // namespace

ToolResult RunToolWhoseReplacementFails(const std::vector<std::string>& args,
                                        const fs::path& target) {
  const HANDLE held = CreateFileW(
      target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) Fail("cannot open " + Utf8Name(target));
  const ToolResult result = RunTool(args);
  CloseHandle(held);
  return result;
}
#else
namespace {

// Every run of the tool together takes half a second of processor time: one
// run that takes a whole second loops, and ends by SIGXCPU.
constexpr rlim_t kProcessorSeconds = 1;

// Standard output and standard error go to `out_file` and `err_file` where
// not null; `file_size_limit` bounds every file the tool writes
// (RLIMIT_FSIZE), and a write beyond it fails with EFBIG instead of ending
// the tool by SIGXFSZ. With `call_log` not null, the tool (the dynamic twin:
// file_call_recorder.cc is preloaded) records its file calls there.
ToolResult RunToolWith(const fs::path& tool,
                       const std::vector<std::string>& args,
                       const char* out_file, const char* err_file,
                       rlim_t file_size_limit, const char* in_file = nullptr,
                       const char* call_log = nullptr) {
  std::vector<char*> argv = {const_cast<char*>(tool.c_str())};
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    Fail("cannot create pipes");
  }
  const pid_t child = fork();
  if (child < 0) Fail("cannot fork");
  if (child == 0) {
    const rlimit limit = {file_size_limit, file_size_limit};
    const rlimit processor = {kProcessorSeconds, kProcessorSeconds + 1};
    if (setrlimit(RLIMIT_CPU, &processor) != 0 ||
        (file_size_limit != RLIM_INFINITY &&
         (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR ||
          setrlimit(RLIMIT_FSIZE, &limit) != 0))) {
      _exit(126);
    }
    if (call_log != nullptr &&
        (setenv("LD_PRELOAD", KILN_FILE_CALL_RECORDER, 1) != 0 ||
         setenv("KILN_FILE_CALL_LOG", call_log, 1) != 0)) {
      _exit(126);
    }
    if (in_file != nullptr) dup2(open(in_file, O_RDONLY), 0);
    dup2(out_file ? open(out_file, O_WRONLY) : out_pipe[1], 1);
    dup2(err_file ? open(err_file, O_WRONLY) : err_pipe[1], 2);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  ToolResult result;
  Drain(out_pipe[0], err_pipe[0], &result.out, &result.err);
  int status = 0;
  if (waitpid(child, &status, 0) != child) Fail("cannot wait for the tool");
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) {
    Fail("the tool ran for a second of processor time without an end");
  }
  if (!WIFEXITED(status)) Fail("the tool did not exit normally");
  result.exit_code = WEXITSTATUS(status);
  result.out_bytes = result.out;
  return result;
}

ToolResult RunOnce(const fs::path& tool, const std::vector<std::string>& args,
                   const fs::path& input) {
  return RunToolWith(tool, args, nullptr, nullptr, RLIM_INFINITY,
                     input.empty() ? nullptr : input.c_str());
}

}  // namespace

ToolResult RunToolInto(const std::vector<std::string>& args,
                       const char* out_file, const char* err_file) {
  return RunToolWith(ToolUnderTest(), args, out_file, err_file, RLIM_INFINITY);
}

ToolResult RunToolRecordingFileCalls(const std::vector<std::string>& args,
                                     const fs::path& log) {
  const char* twin = std::getenv("KILN_MAKER_DYNAMIC");
  if (twin == nullptr) Fail("KILN_MAKER_DYNAMIC is not set");
  return RunToolWith(twin, args, nullptr, nullptr, RLIM_INFINITY, nullptr,
                     log.c_str());
}

ToolResult RunToolWhoseReplacementFails(const std::vector<std::string>& args,
                                        const fs::path&) {
  return RunToolWith(ToolUnderTest(), args, nullptr, nullptr, 16);
}
#endif

}  // namespace kiln::test
