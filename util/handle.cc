/*
 * Forwards to CloseHandle, with HANDLE's size checked against void* when compiled.
 */
#include "util/handle.h"

#include "util/win32.h"

namespace kiln::util {

static_assert(sizeof(HANDLE) == sizeof(void*));

void CloseSystemHandle(void* handle) { CloseHandle(handle); }

}  // namespace kiln::util
