/*
 * Ties the core option parser to the running process: the default debug port is read from the
 * environment on every call, and a refusal goes to FatalLauncherError with the parser's own format
 * and subject.
 */
#include "launcher/java_options.h"

#include "util/environment.h"
#include "util/messages.h"

namespace kiln::launcher {

std::vector<std::wstring> ExtractProgramArguments(
    const std::vector<std::wstring>& arguments, core::JavaOptions* options) {
  core::JavaEnvironment environment;
  ReadEnv(L"DEFAULT_JVM_DEBUG_PORT", &environment.default_debug_port);
  std::vector<std::wstring> program_arguments;
  core::JavaOptionError error;
  if (!core::ExtractProgramArguments(arguments, environment, options,
                                     &program_arguments, &error)) {
    FatalLauncherError(error.format, error.subject.c_str());
  }
  return program_arguments;
}

}  // namespace kiln::launcher
