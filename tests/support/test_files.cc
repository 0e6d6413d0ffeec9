#include "tests/support/test_files.h"

#include <stdexcept>

namespace kiln::test {

std::wstring LinuxPathToWindows(std::wstring_view linux_path) {
  std::wstring path = L"Z:";
  for (const wchar_t c : linux_path) path += c == L'/' ? L'\\' : c;
  return path;
}

std::wstring BuildFile(std::wstring_view relative_path) {
  const wchar_t* const build_dir = _wgetenv(L"KILN_BUILD_DIR");
  if (build_dir == nullptr || *build_dir == L'\0') {
    throw std::runtime_error(
        "KILN_BUILD_DIR is not set: run the test through ctest, or set it to "
        "the build folder");
  }
  return LinuxPathToWindows(std::wstring(build_dir) + L"/" +
                            std::wstring(relative_path));
}

std::wstring LauncherExe() { return BuildFile(L"launcher/launcher.exe"); }
std::wstring RecorderExe() { return BuildFile(L"tests/recorder.exe"); }
std::wstring NoopExe() { return BuildFile(L"tests/noop.exe"); }

}  // namespace kiln::test
