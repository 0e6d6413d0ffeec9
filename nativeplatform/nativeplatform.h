// The exports of nativeplatform.dll, as a host process calls them. Any thread
// may call any of them at any time; none of them returns a failure by other
// means than its result.
#ifndef KILN_NATIVEPLATFORM_NATIVEPLATFORM_H_
#define KILN_NATIVEPLATFORM_NATIVEPLATFORM_H_

#include <cstdint>

extern "C" {

// Adds one outstanding request to keep the computer awake. The first
// outstanding request asks Windows to keep the system and away mode required
// (never the display). Returns 0. A push beyond 2^64 - 1 outstanding requests
// ends the process.
std::int32_t kiln_sleep_prevention_push();

// Withdraws one outstanding request; withdrawing the last one lets the
// computer sleep again. Returns 0, or -2 (changing nothing) when there was no
// outstanding request.
std::int32_t kiln_sleep_prevention_pop();

// The bytes the library has allocated and not yet released, counted by the
// sizes that were asked for; 0 when the count is not positive.
std::int64_t kiln_tracking_allocator_allocated_bytes();

}  // extern "C"

#endif  // KILN_NATIVEPLATFORM_NATIVEPLATFORM_H_
