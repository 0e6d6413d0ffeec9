#include "tests/support/test_files.h"

#include <cstdlib>
#include <stdexcept>

namespace kiln::test {
namespace {

using NativeText = std::filesystem::path::string_type;

// Empty when unset. Windows reads it in UTF-16, so that a folder name
// outside the ANSI code page comes through.
NativeText BuildFolder() {
#ifdef _WIN32
  const wchar_t* const folder = _wgetenv(L"KILN_BUILD_DIR");
#else
  const char* const folder = std::getenv("KILN_BUILD_DIR");
#endif
  return folder == nullptr ? NativeText() : NativeText(folder);
}

}  // namespace

std::wstring LinuxPathToWindows(std::wstring_view linux_path) {
  std::wstring path = L"Z:";
  for (const wchar_t c : linux_path) path += c == L'/' ? L'\\' : c;
  return path;
}

std::filesystem::path BuildFile(std::string_view relative_path) {
  const NativeText folder = BuildFolder();
  if (folder.empty()) {
    throw std::runtime_error(
        "KILN_BUILD_DIR is not set: run the test through ctest, or set it to "
        "the build folder");
  }
  // ASCII: each byte widens to the code unit of the same value.
  const NativeText linux_path =
      folder + NativeText(1, '/') +
      NativeText(relative_path.begin(), relative_path.end());
#ifdef _WIN32
  return LinuxPathToWindows(linux_path);
#else
  return linux_path;
#endif
}

std::wstring LauncherExe() {
  return BuildFile("launcher/launcher.exe").wstring();
}
std::wstring RecorderExe() { return BuildFile("tests/recorder.exe").wstring(); }
std::wstring NoopExe() { return BuildFile("tests/noop.exe").wstring(); }
std::wstring LingererExe() { return BuildFile("tests/lingerer.exe").wstring(); }

}  // namespace kiln::test
