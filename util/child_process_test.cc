#include "util/child_process.h"

#include <string>

#include "gtest/gtest.h"
#include "tests/support/iat_patch.h"
#include "util/win32.h"

namespace kiln::launcher {
namespace {

using ::kiln::test::ScopedIatPatch;

DWORD WINAPI FailingWait(HANDLE, DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

ChildOutcome RunExit7() {
  std::wstring command_line = L"cmd.exe /c exit 7";
  return RunChildProcess(command_line.data(), /*no_window=*/true);
}

TEST(RunChildProcessTest, GivesTheChildsExitCode) {
  const ChildOutcome outcome = RunExit7();
  EXPECT_TRUE(outcome.started);
  EXPECT_EQ(outcome.exit_code, 7u);
}

TEST(RunChildProcessTest, AFailedWaitGivesNoExitCodeThatPassesForSuccess) {
  // Without the wait the child may still run: its exit code would read as
  // STILL_ACTIVE (259), or as whatever it ended with meanwhile.
  const ScopedIatPatch<DWORD WINAPI(HANDLE, DWORD)> patch(
      "kernel32.dll", "WaitForSingleObject", &FailingWait);
  const ChildOutcome outcome = RunExit7();
  EXPECT_TRUE(outcome.started);
  EXPECT_EQ(outcome.exit_code, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace kiln::launcher
