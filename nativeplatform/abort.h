// How the library ends the process when it cannot go on: no failure may
// cross into the host.
#ifndef KILN_NATIVEPLATFORM_ABORT_H_
#define KILN_NATIVEPLATFORM_ABORT_H_

#include <string_view>

namespace kiln::nativeplatform {

// Writes `line` to standard error as it is and ends the process at once with
// exit code 3, as the C runtime's abort() does: nothing of the host runs
// after it, neither its clean-up nor any DLL's detach handling.
[[noreturn]] void Abort(std::string_view line = {});

}  // namespace kiln::nativeplatform

#endif  // KILN_NATIVEPLATFORM_ABORT_H_
