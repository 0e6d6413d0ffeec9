// Where a test finds the built programs, on Windows and on the Linux host:
//
//   const std::filesystem::path exe = BuildFile("tests/noop.exe");
#ifndef KILN_TESTS_SUPPORT_TEST_FILES_H_
#define KILN_TESTS_SUPPORT_TEST_FILES_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace kiln::test {

// Wine shows the Linux root as drive Z:, so "/a/b" is "Z:\a\b".
std::wstring LinuxPathToWindows(std::wstring_view linux_path);

// A file of the build tree, by its path relative to the build folder (ASCII,
// forward slashes). ctest names that folder (a Linux path) in
// KILN_BUILD_DIR; throws std::runtime_error when the variable is not set. On
// Windows the path is the folder's Wine name, with backslashes only.
std::filesystem::path BuildFile(std::string_view relative_path);

// The built programs that tests start.
std::wstring LauncherExe();
std::wstring RecorderExe();
std::wstring NoopExe();
std::wstring LingererExe();

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_TEST_FILES_H_
