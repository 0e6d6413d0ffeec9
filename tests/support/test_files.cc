#include "tests/support/test_files.h"

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "tests/support/utf8.h"
#include "util/win32.h"

namespace kiln::test {
namespace {

std::wstring TempFolder() {
  std::wstring folder(MAX_PATH + 1, L'\0');
  folder.resize(GetTempPathW(static_cast<DWORD>(folder.size()), folder.data()));
  if (folder.empty()) throw std::runtime_error("GetTempPathW failed");
  return folder;  // ends with a backslash
}

}  // namespace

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

TempDir::TempDir() {
  // Unique across the test programs that ctest runs side by side.
  static std::atomic<unsigned> counter{0};
  const std::wstring base = TempFolder() + L"kiln dir \u00e9 \u00fc " +
                            std::to_wstring(GetCurrentProcessId()) + L"-";
  for (;;) {
    path_ = base + std::to_wstring(counter++);
    if (CreateDirectoryW(path_.c_str(), nullptr)) return;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      throw std::runtime_error("cannot create " + ToUtf8(path_));
    }
  }
}

TempDir::~TempDir() {
  // A file still open in a child that outlived its test stays behind; that
  // must not end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(path_), ignored);
}

std::wstring TempDir::Join(std::wstring_view name) const {
  return path_ + L"\\" + std::wstring(name);
}

}  // namespace kiln::test
