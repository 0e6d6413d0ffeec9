// What ends with a launcher copy: its program, when the copy is ended from
// outside, as a build tool ends a test that ran out of time; and not what the
// program started of its own, which lives on as it would if the program had
// been ended directly.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/launcher_copy.h"
#include "tests/support/scoped_environment_variable.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/utf8.h"
#include "util/win32.h"

namespace kiln::test {
namespace {

// A process handle that is closed when the object goes.
class Process {
 public:
  explicit Process(HANDLE handle) : handle_(handle) {}
  explicit Process(DWORD id)
      : handle_(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id)) {}
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  bool EndsWithin(DWORD milliseconds) const {
    return WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0;
  }

 private:
  HANDLE handle_;
};

// The copy started as a build tool starts it, not inside a job of the test.
HANDLE StartCopy(const std::wstring& copy) {
  std::wstring command_line = L"\"" + copy + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(copy.c_str(), command_line.data(), nullptr, nullptr,
                      FALSE, 0, nullptr, nullptr, &startup, &info)) {
    ADD_FAILURE() << "CreateProcessW: error " << GetLastError();
    return nullptr;
  }
  CloseHandle(info.hThread);
  return info.hProcess;
}

// The ids that the program writes once its helper runs.
bool ReadIds(const std::wstring& file, DWORD* program, DWORD* helper) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream ids{std::filesystem::path(file)};
    if (ids >> *program >> *helper) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(CopyLifetimeTest, EndingTheCopyEndsItsProgramButNotWhatTheProgramStarted) {
  ScopedTempDir dir;
  const std::wstring ids = dir.Join(L"ids.txt").wstring();
  const ScopedEnvironmentVariable file(L"KILN_LINGER_FILE", ids);
  const ScopedEnvironmentVariable time(L"KILN_LINGER_MS", L"30000");
  const std::wstring copy = CopyLauncher(
      dir, L"prog.exe",
      LaunchDataBlock({{"binary_type", "Python"},
                       {"workspace_name", "ws"},
                       {"symlink_runfiles_enabled", "0"},
                       {"python_bin_path", ToUtf8(LingererExe())},
                       {"python_file_short_path", "pkg/main.py"}}));
  const Process launcher(StartCopy(copy));
  ASSERT_NE(launcher.get(), nullptr);
  DWORD program_id = 0;
  DWORD helper_id = 0;
  ASSERT_TRUE(ReadIds(ids, &program_id, &helper_id));
  const Process program(program_id);
  const Process helper(helper_id);
  ASSERT_NE(program.get(), nullptr) << "error " << GetLastError();
  ASSERT_NE(helper.get(), nullptr) << "error " << GetLastError();

  ASSERT_TRUE(TerminateProcess(launcher.get(), 1));
  EXPECT_TRUE(launcher.EndsWithin(5000));
  EXPECT_TRUE(program.EndsWithin(5000)) << "the program outlived its copy";
  EXPECT_FALSE(helper.EndsWithin(0)) << "the program's helper ended with it";

  TerminateProcess(program.get(), 0);
  TerminateProcess(helper.get(), 0);
}

}  // namespace
}  // namespace kiln::test
