#include <cstddef>
#include <cstdint>

#include "nativeplatform/abort.h"
#include "nativeplatform/nativeplatform.h"
#include "nativeplatform/sleep_prevention_depth.h"
#include "nativeplatform/win32.h"

namespace {

using kiln::nativeplatform::Abort;
using kiln::nativeplatform::LockedDepth;

// Both are constant-initialised: no code of the library runs at load time.
// Each has a cache line of its own: threads waiting for the lock keep taking
// its line, and with the depth on it the holder's update waited for them too
// (eight contending threads took two to four times as long per pair).
constexpr std::size_t kCacheLine = 64;
alignas(kCacheLine) constinit SRWLOCK lock = SRWLOCK_INIT;
alignas(kCacheLine) constinit std::uint64_t guarded_depth = 0;

constexpr EXECUTION_STATE kKeepAwake =
    ES_CONTINUOUS | ES_AWAYMODE_REQUIRED | ES_SYSTEM_REQUIRED;
constexpr EXECUTION_STATE kAllowSleep = ES_CONTINUOUS;

// The result is not examined: the depth counts the host's requests whether
// or not Windows granted the first one.
void RequestExecutionState(EXECUTION_STATE state) {
  SetThreadExecutionState(state);
}

// Ends the process with "path:line: message" on standard error, the whole
// line made one literal at compile time.
#define KILN_TEXT(x) #x
#define KILN_LINE_TEXT(line) KILN_TEXT(line)
#define KILN_FATAL(message) \
  Abort(__FILE__ ":" KILN_LINE_TEXT(__LINE__) ": " message "\n")

}  // namespace

namespace kiln::nativeplatform {

LockedDepth::LockedDepth() { AcquireSRWLockExclusive(&lock); }
LockedDepth::~LockedDepth() { ReleaseSRWLockExclusive(&lock); }
std::uint64_t& LockedDepth::depth() { return guarded_depth; }

}  // namespace kiln::nativeplatform

extern "C" std::int32_t kiln_sleep_prevention_push() {
  LockedDepth locked;
  std::uint64_t& depth = locked.depth();
  if (depth == 0) {
    RequestExecutionState(kKeepAwake);
  } else if (depth == UINT64_MAX) {
    KILN_FATAL("sleep prevention stack depth overflow");
  }
  ++depth;
  return 0;
}

extern "C" std::int32_t kiln_sleep_prevention_pop() {
  LockedDepth locked;
  std::uint64_t& depth = locked.depth();
  if (depth == 0) return -2;
  if (--depth == 0) RequestExecutionState(kAllowSleep);
  return 0;
}
