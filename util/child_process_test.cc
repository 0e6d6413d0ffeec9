#include "util/child_process.h"

#include <string>

#include "gtest/gtest.h"
#include "tests/support/iat_patch.h"
#include "util/win32.h"

namespace kiln::util {
namespace {

using ::kiln::test::ScopedIatPatch;

DWORD WINAPI FailingWait(HANDLE, DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

ChildProcess StartExit7() {
  std::wstring command_line = L"cmd.exe /c exit 7";
  return ChildProcess(command_line.data(), /*no_window=*/true);
}

TEST(ChildProcessTest, GivesTheChildsExitCode) {
  const ChildProcess child = StartExit7();
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.Wait(), 7u);
}

TEST(ChildProcessTest, AFailedWaitGivesNoExitCodeThatPassesForSuccess) {
  // Without the wait the child may still run: its exit code would read as
  // STILL_ACTIVE (259), or as whatever it ended with meanwhile.
  const ScopedIatPatch<DWORD WINAPI(HANDLE, DWORD)> patch(
      "kernel32.dll", "WaitForSingleObject", &FailingWait);
  const ChildProcess child = StartExit7();
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.Wait(), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace kiln::util
