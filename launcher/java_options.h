// The Java launcher's options on this system: core/java_options.h with the
// process's environment, and a refused option ending the launcher.
#ifndef KILN_LAUNCHER_JAVA_OPTIONS_H_
#define KILN_LAUNCHER_JAVA_OPTIONS_H_

#include <string>
#include <vector>

#include "core/java_options.h"

namespace kiln::launcher {

// core::ExtractProgramArguments with DEFAULT_JVM_DEBUG_PORT as it is now. A
// refused option ends the launcher with its message.
std::vector<std::wstring> ExtractProgramArguments(
    const std::vector<std::wstring>& arguments, core::JavaOptions* options);

}  // namespace kiln::launcher

#endif  // KILN_LAUNCHER_JAVA_OPTIONS_H_
