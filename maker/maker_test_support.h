// Test-only support for running launcher-maker as a program, the same way on
// Linux and under Wine: the tool under test and whole files.
#ifndef KILN_MAKER_MAKER_TEST_SUPPORT_H_
#define KILN_MAKER_MAKER_TEST_SUPPORT_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kiln::maker::testing {

struct ToolResult {
  int exit_code = -1;
  std::string out;  // standard output, line ends as "\n"
  std::string err;  // standard error, line ends as "\n"
};

// Runs the launcher-maker under test with `args` (UTF-8) and waits for it:
// $KILN_MAKER on Linux, the build tree's launcher-maker.exe on Windows.
ToolResult RunTool(const std::vector<std::string>& args);

#ifndef _WIN32
// RunTool with standard output and standard error sent to the files
// `out_file` and `err_file` (such as /dev/full) instead, where not null.
ToolResult RunToolInto(const std::vector<std::string>& args,
                       const char* out_file, const char* err_file);
#endif

// A file of the build tree, by its path relative to the build folder, which
// ctest names in KILN_BUILD_DIR.
std::filesystem::path BuildFile(std::string_view relative_path);

// Runs the tool like RunTool while its replacement of `target` cannot
// succeed. Each host fails it the way it can without privileges: on Linux
// the tool may write no file beyond 16 bytes, so writing the new copy fails;
// on Windows `target` stays open without delete sharing, so the new copy
// cannot be renamed over it.
ToolResult RunToolWhoseReplacementFails(const std::vector<std::string>& args,
                                        const std::filesystem::path& target);

std::string Utf8Name(const std::filesystem::path& path);
std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kiln::maker::testing

#endif  // KILN_MAKER_MAKER_TEST_SUPPORT_H_
