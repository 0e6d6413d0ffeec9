#include "util/child_process.h"

#include <cstdlib>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/iat_patch.h"
#include "tests/support/test_files.h"
#include "util/win32.h"

namespace kiln::util {
namespace {

using ::kiln::test::ScopedIatPatch;
using ::testing::ExitedWithCode;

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

TEST(ChildProcessTest, IsBoundToAJob) {
  const ChildProcess child = StartExit7();
  ASSERT_TRUE(child.started());
  EXPECT_TRUE(child.bound_to_job());
  EXPECT_EQ(child.Wait(), 7u);
}

BOOL WINAPI FailingAssignProcessToJobObject(HANDLE, HANDLE) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

// As under a caller's job that allows no nesting: the child runs unbound.
TEST(ChildProcessTest, StartsWithoutAJobWhenItCannotBeBound) {
  const ScopedIatPatch<BOOL WINAPI(HANDLE, HANDLE)> patch(
      "kernel32.dll", "AssignProcessToJobObject",
      &FailingAssignProcessToJobObject);
  const ChildProcess child = StartExit7();
  ASSERT_TRUE(child.started());
  EXPECT_FALSE(child.bound_to_job());
  EXPECT_EQ(child.Wait(), 7u);
}

// Wine 8 delivers no console control event to a test program:
// GenerateConsoleCtrlEvent fails or reaches nobody, and a Ctrl+C typed on a
// terminal ends the whole Wine process tree. So the handler is called as the
// system calls it: the routine that the first child's start registers,
// recorded from SetConsoleCtrlHandler's import. Each test runs in a death
// test's fresh process, where no child has registered it yet.
PHANDLER_ROUTINE g_registered_handler = nullptr;

BOOL WINAPI RecordingSetConsoleCtrlHandler(PHANDLER_ROUTINE routine, BOOL add) {
  if (add) g_registered_handler = routine;
  return TRUE;
}

// Starts `command_line` as the process's first child, with the handler that
// its start registers in g_registered_handler.
ChildProcess StartRecordingTheHandler(std::wstring command_line) {
  const ScopedIatPatch<BOOL WINAPI(PHANDLER_ROUTINE, BOOL)> patch(
      "kernel32.dll", "SetConsoleCtrlHandler", &RecordingSetConsoleCtrlHandler);
  return ChildProcess(command_line.data(), /*no_window=*/true);
}

TEST(ConsoleEventTest, CtrlCAndCtrlBreakLeaveTheLauncherWaitingForItsChild) {
  EXPECT_EXIT(
      {
        const ChildProcess child =
            StartRecordingTheHandler(L"cmd.exe /c exit 7");
        const bool handled = g_registered_handler != nullptr &&
                             g_registered_handler(CTRL_C_EVENT) &&
                             g_registered_handler(CTRL_BREAK_EVENT);
        std::exit(handled ? static_cast<int>(child.Wait()) : 99);
      },
      ExitedWithCode(7), "");
}

TEST(ConsoleEventTest, UnknownEventsGoOnToTheSystem) {
  EXPECT_EXIT(
      {
        const ChildProcess child =
            StartRecordingTheHandler(L"cmd.exe /c exit 7");
        child.Wait();
        const bool passed_on = g_registered_handler != nullptr &&
                               !g_registered_handler(3) &&
                               !g_registered_handler(7);
        std::exit(passed_on ? 0 : 1);
      },
      ExitedWithCode(0), "");
}

// The system ends the launcher once the handler of a close event returns:
// it returns only when the child has ended.
TEST(ConsoleEventTest, CloseWaitsForTheChildToEnd) {
  EXPECT_EXIT(
      {
        SetEnvironmentVariableW(L"KILN_LINGER_MS", L"3000");
        const ChildProcess child =
            StartRecordingTheHandler(L"\"" + test::LingererExe() + L"\"");
        const ULONGLONG start = GetTickCount64();
        const bool handled = g_registered_handler != nullptr &&
                             g_registered_handler(CTRL_CLOSE_EVENT);
        const ULONGLONG waited = GetTickCount64() - start;
        // The child sleeps 3 s from its start, which came just before.
        std::exit(!handled ? 2 : waited < 1000 ? 3 : child.Wait() == 0 ? 0 : 4);
      },
      ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kiln::util
