// Starts a Java program: the Java binary with the class path, the JVM flags
// from the environment, the launch data and the launcher's own options, the
// main class and the program's arguments. A class path longer than the limit
// goes through a classpath file that lives only while Java runs.
#ifndef KILN_LAUNCHER_JAVA_LAUNCHER_H_
#define KILN_LAUNCHER_JAVA_LAUNCHER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/java_options.h"
#include "launcher/binary_launcher_base.h"

namespace kiln::launcher {

class JavaBinaryLauncher : public BinaryLauncherBase {
 public:
  // The base's construction; the classpath file's name is drawn only when
  // a launch writes the file.
  JavaBinaryLauncher(const LaunchInfo& launch_info,
                     const std::wstring& own_path, int argc, wchar_t** argv);
  ~JavaBinaryLauncher() override;

  uint32_t Launch() override;

 private:
  // The class path, its entries separated by ";": the deploy jar alone with
  // --singlejar, else the main advice entries and then the program's.
  std::wstring ClassPath() const;
  // Reads the variables of the flags into `environment`, then
  // core::AssembleJvmFlags.
  std::vector<std::wstring> JvmFlags(core::JavaEnvironment* environment) const;

  core::JavaOptions options_;  // set by JavaProgramArguments at Launch's start
};

// The program's arguments by core::ExtractProgramArguments, with
// DEFAULT_JVM_DEBUG_PORT read into `environment` now. A refused option ends
// the launcher with its message.
std::vector<std::wstring> JavaProgramArguments(
    const std::vector<std::wstring>& arguments,
    core::JavaEnvironment* environment, core::JavaOptions* options);

// `count` characters of [A-Za-z0-9] drawn from the system's cryptographically
// secure random source, without bias. Ends the launcher if the source fails.
std::wstring RandomAlnumString(size_t count);

}  // namespace kiln::launcher

#endif  // KILN_LAUNCHER_JAVA_LAUNCHER_H_
