// Stack protection without libssp. -fstack-protector-strong puts a copy of
// __stack_chk_guard into every frame that holds an array or a local whose
// address is taken, and calls __stack_chk_fail when the copy has changed by
// the time the function returns. libssp's versions import ADVAPI32 and draw
// the guard from CryptGenRandom at every start; these take it from a few
// kernel32 values that differ from run to run and from the place of the
// stack, as MSVC's start-up does for its security cookie: a guessed or leaked
// guard of one run is of no use in another.
//
// This file is built without stack protection: its start-up code runs before
// the guard has its value, and a changed guard would fail every frame that
// is live at that moment.
#include <cstdint>

#include "util/win32.h"

namespace {

// The guard's value until the start-up has seeded it, and never after. Zero,
// so that the guard takes no initialised data: in launcher.exe that would be
// a 512-byte section of its own. No protected frame of a shipped program
// runs before the seeding, and a program that is not seeded keeps a value
// known to all either way.
constexpr uintptr_t kUnseededGuard = 0;

// Clock, counter, process, thread and stack address, mixed so that each
// changes many bits. The top 16 bits end up zero: a string overflow that
// copies the guard's bytes cannot write past them.
uintptr_t StartEntropy() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  uintptr_t entropy =
      (uintptr_t{now.dwHighDateTime} << 32 | now.dwLowDateTime) ^
      (static_cast<uintptr_t>(counter.QuadPart) << 24) ^
      static_cast<uintptr_t>(counter.QuadPart);
  entropy ^= uintptr_t{GetCurrentProcessId()} << 16;
  entropy ^= GetCurrentThreadId();
  entropy ^= static_cast<uintptr_t>(GetTickCount64()) << 40;
  entropy ^= reinterpret_cast<uintptr_t>(&entropy);
  entropy &= 0x0000FFFFFFFFFFFF;
  return entropy == kUnseededGuard ? entropy + 1 : entropy;
}

}  // namespace

extern "C" {

uintptr_t __stack_chk_guard = kUnseededGuard;

// A smashed stack ends the process at once, through the system's fail-fast
// (the __fastfail intrinsic): no exception handler, unwinding or exit code of
// the process's own runs on a stack that can no longer be trusted, and
// Windows reports the crash as a stack cookie failure.
[[noreturn]] void __stack_chk_fail() {
  asm volatile("int $0x29" : : "c"(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE));
  __builtin_unreachable();
}

int mainCRTStartup();

// The entry point of a guarded program: the guard is seeded before any
// protected function runs, then the C runtime starts as it would have.
int KilnGuardedStartup() {
  __stack_chk_guard = StartEntropy();
  return mainCRTStartup();
}

}  // extern "C"
