// launcher-maker run as a program, the same way on Linux and under Wine.
#ifndef KILN_TESTS_SUPPORT_TOOL_RUNNER_H_
#define KILN_TESTS_SUPPORT_TOOL_RUNNER_H_

#include <filesystem>
#include <string>
#include <vector>

namespace kiln::test {

struct ToolResult {
  int exit_code = -1;
  std::string out;        // standard output, line ends as "\n"
  std::string out_bytes;  // standard output, byte for byte
  std::string err;        // standard error, line ends as "\n"
};

// The launcher-maker under test: $KILN_MAKER on Linux, the build tree's
// launcher-maker.exe on Windows.
std::filesystem::path ToolUnderTest();

// Runs the launcher-maker under test with `args` (UTF-8) and waits for it.
// After a write that succeeds, the copy is shown with show --json and
// written again from that with write --entries-json beside it; unless that
// gives the same bytes, it throws.
// Throws std::runtime_error for a tool that does not end by itself: after a
// second of processor time on Linux, 10 seconds on Windows.
ToolResult RunTool(const std::vector<std::string>& args);

// RunTool with the launcher-maker program `tool`, a copy of the one under
// test, for the round trip too.
ToolResult RunToolAt(const std::filesystem::path& tool,
                     const std::vector<std::string>& args);

// RunTool with the file `input` as standard input, and no round trip.
ToolResult RunToolWithInput(const std::vector<std::string>& args,
                            const std::filesystem::path& input);

#ifndef _WIN32
// RunTool with standard output and standard error sent to the files
// `out_file` and `err_file` (such as /dev/full) instead, where not null.
ToolResult RunToolInto(const std::vector<std::string>& args,
                       const char* out_file, const char* err_file);

// RunTool, with the tool's calls that make a file durable or rename it
// appended to `log`, one a line, in order: "fsync PATH", "fdatasync PATH",
// "rename FROM TO". It runs $KILN_MAKER_DYNAMIC, the tool's dynamically
// linked twin: the shipped tool is static, and the recorder is an
// LD_PRELOAD library, which only a dynamic program loads.
ToolResult RunToolRecordingFileCalls(const std::vector<std::string>& args,
                                     const std::filesystem::path& log);
#endif

// Runs the tool like RunTool while its replacement of `target` cannot
// succeed. Each host fails it the way it can without privileges: on Linux
// the tool may write no file beyond 16 bytes, so writing the new copy fails;
// on Windows `target` stays open without delete sharing, so the new copy
// cannot be renamed over it.
ToolResult RunToolWhoseReplacementFails(const std::vector<std::string>& args,
                                        const std::filesystem::path& target);

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_TOOL_RUNNER_H_
