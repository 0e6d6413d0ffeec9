// The guard of stack_guard.cc in a program built as the shipped ones are:
// protected, starting at KilnGuardedStartup.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "util/win32.h"

extern "C" uintptr_t __stack_chk_guard;

namespace kiln::hardening {
namespace {

using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The guard's value before the start-up seeds it.
constexpr uintptr_t kUnseededGuard = 0;
// STATUS_STACK_BUFFER_OVERRUN, with which Windows ends a process that asked
// for a fail-fast.
constexpr int kFailFastExitCode = static_cast<int>(0xC0000409);

std::string GuardLine() {
  char line[32];
  std::snprintf(line, sizeof line, "guard %llx\n",
                static_cast<unsigned long long>(__stack_chk_guard));
  return line;
}

// Writes `count` bytes from the start of a 16-byte local array, through a
// pointer the compiler can neither see through nor leave out.
__attribute__((noinline)) void FillLocalArray(size_t count) {
  char buffer[16];
  volatile char* volatile target = buffer;
  for (size_t i = 0; i < count; ++i) target[i] = 'x';
}

TEST(StackGuardTest, IsSeededAtStartWithATerminatingTop) {
  EXPECT_NE(__stack_chk_guard, kUnseededGuard);
  EXPECT_EQ(__stack_chk_guard >> 48, 0u) << GuardLine();
}

// A death test's child is a new process that starts at the entry point.
TEST(StackGuardTest, DiffersFromProcessToProcess) {
  const std::string parent = GuardLine();
  EXPECT_EXIT(
      {
        std::fputs(GuardLine().c_str(), stderr);
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      AllOf(ContainsRegex("^guard \\w+\\s$"), Not(HasSubstr(parent))));
}

TEST(StackGuardTest, ArrayFilledToItsEndReturns) { FillLocalArray(16); }

LONG CALLBACK SayAHandlerRan(EXCEPTION_POINTERS*) {
  std::fputs("a handler ran\n", stderr);
  return EXCEPTION_CONTINUE_SEARCH;
}

// The process ends at once with STATUS_STACK_BUFFER_OVERRUN: no handler of
// its own runs, not even a vectored one, which sees every exception first.
// Wine 8.0 does as Windows does here.
TEST(StackGuardTest, SmashedStackEndsWithAFailFast) {
  EXPECT_EXIT(
      {
        AddVectoredExceptionHandler(1, SayAHandlerRan);
        FillLocalArray(40);
      },
      testing::ExitedWithCode(kFailFastExitCode), IsEmpty());
}

}  // namespace
}  // namespace kiln::hardening
