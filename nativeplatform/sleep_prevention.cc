#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "nativeplatform/nativeplatform.h"
#include "nativeplatform/win32.h"

#ifdef KILN_NATIVEPLATFORM_TESTING
#include "nativeplatform/testing_exports.h"
#endif

namespace {

// Both are constant-initialised: no code of the library runs at load time.
constinit SRWLOCK lock = SRWLOCK_INIT;
constinit std::uint64_t depth = 0;  // outstanding pushes, guarded by `lock`

constexpr EXECUTION_STATE kKeepAwake =
    ES_CONTINUOUS | ES_AWAYMODE_REQUIRED | ES_SYSTEM_REQUIRED;
constexpr EXECUTION_STATE kAllowSleep = ES_CONTINUOUS;

class [[nodiscard]] LockGuard {
 public:
  LockGuard() { AcquireSRWLockExclusive(&lock); }
  ~LockGuard() { ReleaseSRWLockExclusive(&lock); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
};

// The result is not examined: the depth counts the host's requests whether
// or not Windows granted the first one.
void RequestExecutionState(EXECUTION_STATE state) {
  SetThreadExecutionState(state);
}

// Writes straight to the standard error handle: an abort flushes no stream.
[[noreturn]] void Abort(std::string_view line) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(),
            static_cast<DWORD>(line.size()), &written, nullptr);
  std::abort();
}

// Ends the process with "path:line: message" on standard error, the whole
// line made one literal at compile time.
#define KILN_TEXT(x) #x
#define KILN_LINE_TEXT(line) KILN_TEXT(line)
#define KILN_FATAL(message) \
  Abort(__FILE__ ":" KILN_LINE_TEXT(__LINE__) ": " message "\n")

}  // namespace

extern "C" std::int32_t kiln_sleep_prevention_push() {
  const LockGuard guard;
  if (depth == 0) {
    RequestExecutionState(kKeepAwake);
  } else if (depth == UINT64_MAX) {
    KILN_FATAL("sleep prevention stack depth overflow");
  }
  ++depth;
  return 0;
}

extern "C" std::int32_t kiln_sleep_prevention_pop() {
  const LockGuard guard;
  if (depth == 0) return -2;
  if (--depth == 0) RequestExecutionState(kAllowSleep);
  return 0;
}

#ifdef KILN_NATIVEPLATFORM_TESTING
extern "C" void kiln_testing_set_sleep_prevention_depth(std::uint64_t value) {
  const LockGuard guard;
  depth = value;
}
#endif
