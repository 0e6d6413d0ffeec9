#include "launcher/entry_point.h"

#include <cwchar>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/iat_patch.h"
#include "tests/support/stderr_bytes.h"
#include "util/win32.h"

namespace kiln::launcher {
namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

// The system fills a buffer that is too small and returns its size.
DWORD WINAPI FullBufferModuleFileName(HMODULE, LPWSTR buffer, DWORD size) {
  std::wmemset(buffer, L'a', size - 1);
  buffer[size - 1] = L'\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

DWORD WINAPI FailingModuleFileName(HMODULE, LPWSTR, DWORD) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}

// A path of 32767 units: the longest that fits, with its NUL.
DWORD WINAPI LongestModuleFileName(HMODULE, LPWSTR buffer, DWORD size) {
  const DWORD length = size - 1;
  buffer[0] = L'C';
  buffer[1] = L':';
  buffer[2] = L'\\';
  std::wmemset(buffer + 3, L'x', length - 3);
  buffer[length] = L'\0';
  return length;
}

wchar_t* kArgv[] = {const_cast<wchar_t*>(L"tool")};

void RunWith(decltype(&GetModuleFileNameW) replacement) {
  test::ScopedIatPatch patch("kernel32.dll", "GetModuleFileNameW", replacement);
  RunLauncher(1, kArgv);
}

TEST(EntryPointTest, OwnPathThatDoesNotFitEndsTheLauncher) {
  KILN_EXPECT_EXIT_BYTES(RunWith(&FullBufferModuleFileName), ExitedWithCode(1),
                         "LAUNCHER ERROR: Failed to obtain executable "
                         "filename\r\n");
  KILN_EXPECT_EXIT_BYTES(RunWith(&FailingModuleFileName), ExitedWithCode(1),
                         "LAUNCHER ERROR: Failed to obtain executable "
                         "filename\r\n");
}

// The run goes on past the own path: under Windows the made-up path has no
// long form, under Wine it echoes back; either way the launch data cannot be
// read from it.
TEST(EntryPointTest, OwnPathOf32767UnitsIsAccepted) {
  EXPECT_EXIT(
      RunWith(&LongestModuleFileName), ExitedWithCode(1),
      testing::AllOf(
          Not(HasSubstr("Failed to obtain executable filename")),
          testing::EndsWith("LAUNCHER ERROR: Failed to parse launch info.\n")));
}

}  // namespace
}  // namespace kiln::launcher
