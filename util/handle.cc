#include "util/handle.h"

#include "util/win32.h"

namespace kiln::launcher {

static_assert(sizeof(HANDLE) == sizeof(void*));

void CloseSystemHandle(void* handle) { CloseHandle(handle); }

}  // namespace kiln::launcher
