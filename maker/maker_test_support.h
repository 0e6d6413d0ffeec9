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

std::string Utf8Name(const std::filesystem::path& path);
std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kiln::maker::testing

#endif  // KILN_MAKER_MAKER_TEST_SUPPORT_H_
