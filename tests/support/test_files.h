// Where a process-level test finds the built programs, and the fresh folder
// it works in.
//
//   TempDir dir;                                   // "...\kiln dir é ü 12-0"
//   const std::wstring exe = BuildFile(L"tests/noop.exe");
//   WriteFileBytes(dir.Join(L"MANIFEST"), "a/b C:/x\n");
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

// A new, empty folder in the temporary folder, removed with everything in
// it when the object goes. Its name holds blanks and non-ASCII letters, so
// every path under it tests that the code handles those.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::wstring& path() const { return path_; }
  // `path()`, a backslash and `name`.
  std::wstring Join(std::wstring_view name) const;

 private:
  std::wstring path_;
};

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_TEST_FILES_H_
