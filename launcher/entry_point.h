// One launcher run: own path, launch data, dispatch on `binary_type`, Launch.
#ifndef KILN_LAUNCHER_ENTRY_POINT_H_
#define KILN_LAUNCHER_ENTRY_POINT_H_

#include <cstdint>

namespace kiln::launcher {

// Returns the process exit code; fatal errors end the process instead.
uint32_t RunLauncher(int argc, wchar_t** argv);

}  // namespace kiln::launcher

#endif  // KILN_LAUNCHER_ENTRY_POINT_H_
