// Runs a Windows program as a child, with chosen arguments, environment and
// current directory, and hands back the bytes it wrote on standard output
// and standard error and its full 32-bit exit code (Linux sees only the low
// 8 bits of a Wine process's code, so this must run in a Windows program).
//
//   RunOptions options;
//   options.environment[L"RUNFILES_DIR"] = std::nullopt;  // removed
//   options.environment[L"KILN_RECORD_EXIT_CODE"] = L"0xC0000005";
//   options.current_directory = dir.path();
//   const ProcessResult result = RunProgram(copy, {L"a b", L""}, options);
//   EXPECT_EQ(result.exit_code, 0xC0000005u);
//   EXPECT_EQ(result.err, "");
//
// Standard input is the NUL device. Safe to call from several threads.
#ifndef KILN_TESTS_SUPPORT_PROCESS_RUNNER_H_
#define KILN_TESTS_SUPPORT_PROCESS_RUNNER_H_

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiln::test {

struct RunOptions {
  // Set (a value) or removed (nothing) on top of this process's environment.
  // Names match without regard to case, as they do on Windows.
  std::map<std::wstring, std::optional<std::wstring>> environment;
  // Empty: this process's current directory.
  std::wstring current_directory;
  // The file that the child reads as standard input; empty: NUL.
  std::wstring input_file;
  // After this long the child and every process it started are killed and
  // the run throws, so that a hanging child fails its test.
  std::chrono::milliseconds timeout = std::chrono::seconds(60);
};

struct ProcessResult {
  uint32_t exit_code = 0;
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error, byte for byte
};

// The program between double quotes, then for each argument a blank and its
// QuoteWindowsArgument token: the launcher's own composition, without its
// length limit.
std::wstring CommandLineFor(std::wstring_view program,
                            const std::vector<std::wstring>& arguments);

// Starts the child with CreateProcessW and no application name, so the
// system takes the program from the command line's first token. Throws
// std::runtime_error when the child cannot be started or times out.
// Wine's start hiccup under load (error 1359, which Windows does not give)
// is tried once more, with a line on standard output: when this start fails
// so, and when a launcher reports it for the start of its own child.
ProcessResult RunCommandLine(const std::wstring& command_line,
                             const RunOptions& options = {});

// RunCommandLine(CommandLineFor(program, arguments), options).
ProcessResult RunProgram(std::wstring_view program,
                         const std::vector<std::wstring>& arguments,
                         const RunOptions& options = {});

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_PROCESS_RUNNER_H_
