#include "launcher/java_options.h"

#include "util/environment.h"
#include "util/messages.h"

namespace kiln::launcher {

core::JavaEnvironment ReadJavaEnvironment() {
  core::JavaEnvironment environment;
  ReadEnv(L"DEFAULT_JVM_DEBUG_PORT", &environment.default_debug_port);
  return environment;
}

std::vector<std::wstring> ExtractProgramArguments(
    const std::vector<std::wstring>& arguments, core::JavaOptions* options) {
  std::vector<std::wstring> program_arguments;
  core::JavaOptionError error;
  if (!core::ExtractProgramArguments(arguments, ReadJavaEnvironment(), options,
                                     &program_arguments, &error)) {
    FatalLauncherError(error.format, error.subject.c_str());
  }
  return program_arguments;
}

}  // namespace kiln::launcher
