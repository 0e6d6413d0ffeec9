// Where a process-level test finds the built programs:
//
//   const std::wstring exe = BuildFile(L"tests/noop.exe");
#ifndef KILN_TESTS_SUPPORT_TEST_FILES_H_
#define KILN_TESTS_SUPPORT_TEST_FILES_H_

#include <string>
#include <string_view>

namespace kiln::test {

// Wine shows the Linux root as drive Z:, so "/a/b" is "Z:\a\b".
std::wstring LinuxPathToWindows(std::wstring_view linux_path);

// A file of the build tree, by its path relative to the build folder with
// forward slashes. ctest names that folder (a Linux path) in KILN_BUILD_DIR;
// throws std::runtime_error when the variable is not set.
std::wstring BuildFile(std::wstring_view relative_path);

// The built programs that tests start.
std::wstring LauncherExe();
std::wstring RecorderExe();
std::wstring NoopExe();

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_TEST_FILES_H_
