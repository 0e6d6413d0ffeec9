#include "launcher/java_launcher.h"

#include <vector>

#include "core/path_text.h"
#include "launcher/classpath_file.h"
#include "util/environment.h"
#include "util/file_queries.h"
#include "util/messages.h"
#include "util/secure_random.h"

namespace kiln::launcher {
namespace {

constexpr size_t kClasspathFileIdLength = 10;

uint32_t SecureRandom32(const SecureRandomSource& source) {
  uint32_t value = 0;
  int32_t status = 0;
  if (!source.Draw(&value, &status)) {
    // A guessable file name next to the launcher is not an option.
    FatalLauncherError(L"Couldn't draw random numbers: status 0x%08lx",
                       static_cast<unsigned long>(status));
  }
  return value;
}

void Append(const std::vector<std::wstring>& items,
            std::vector<std::wstring>* list) {
  list->insert(list->end(), items.begin(), items.end());
}

uint32_t PrintJavaBinary(const std::wstring& java_binary) {
  PrintFormatted(L"%ls\n", java_binary.c_str());
  return 0;
}

std::wstring DebugAgentFlag(const std::wstring& port) {
  std::wstring suspend = L"y";
  ReadEnv(L"DEFAULT_JVM_DEBUG_SUSPEND", &suspend);
  std::wstring flag = L"-agentlib:jdwp=transport=dt_socket,server=y,suspend=" +
                      suspend + L",address=" + port;
  std::wstring persistent_runner;
  if (ReadEnv(L"PERSISTENT_TEST_RUNNER", &persistent_runner) &&
      persistent_runner == L"true") {
    flag += L",quiet=y";
  }
  return flag;
}

// The flags of JVM_FLAGS (blank-separated), of the launch data
// (tab-separated) and the temporary-directory property, in this order.
std::vector<std::wstring> EnvironmentAndBuildFlags(
    const std::wstring& launch_data_flags) {
  std::wstring environment_flags;
  ReadEnv(L"JVM_FLAGS", &environment_flags);
  std::vector<std::wstring> flags =
      core::SplitAtSeparator(environment_flags, L' ');
  Append(core::SplitAtSeparator(launch_data_flags, L'\t'), &flags);
  std::wstring temporary_directory;
  if (ReadEnv(L"TEST_TMPDIR", &temporary_directory) &&
      DirectoryExists(temporary_directory)) {
    flags.push_back(L"-Djava.io.tmpdir=" + temporary_directory);
  }
  return flags;
}

// A negative limit, sign-extended, is larger than every length.
bool ExceedsLimit(const std::wstring& classpath, int32_t limit) {
  return static_cast<uint64_t>(classpath.size()) >
         static_cast<uint64_t>(static_cast<int64_t>(limit));
}

}  // namespace

std::wstring RandomAlnumString(size_t count) {
  const SecureRandomSource source;
  if (!source.available()) {
    FatalLauncherError(L"Couldn't load the system's random number source");
  }
  return core::AlnumStringFrom(count,
                               [&source] { return SecureRandom32(source); });
}

JavaBinaryLauncher::JavaBinaryLauncher(const LaunchInfo& launch_info,
                                       const std::wstring& own_path, int argc,
                                       wchar_t** argv)
    : BinaryLauncherBase(launch_info, own_path, argc, argv) {}

JavaBinaryLauncher::~JavaBinaryLauncher() = default;

std::wstring JavaBinaryLauncher::ResolvedEntries(
    const std::wstring& entries) const {
  std::wstring classpath;
  for (const std::wstring& entry :
       RlocationEach(core::SplitAtSeparator(entries, L';'),
                     /*workspace_first=*/false)) {
    classpath += entry;
    classpath += L';';
  }
  return classpath;
}

std::wstring JavaBinaryLauncher::ClassPath() const {
  if (options_.singlejar) {
    const std::wstring deploy_jar =
        core::WithoutExeSuffix(LauncherPath()) + L"_deploy.jar";
    if (!FileExists(deploy_jar)) {
      FatalLauncherError(
          L"Option --singlejar was passed, but %ls does not exist.\n  (You "
          L"may need to build it explicitly.)",
          deploy_jar.c_str());
    }
    return deploy_jar + L';';
  }
  return ResolvedEntries(options_.main_advice_classpath) +
         ResolvedEntries(RequireLaunchInfo("classpath"));
}

std::vector<std::wstring> JavaBinaryLauncher::JvmFlags() const {
  std::vector<std::wstring> flags;
  if (!options_.jvm_debug_port.empty()) {
    flags.push_back(DebugAgentFlag(options_.jvm_debug_port));
  }
  Append(EnvironmentAndBuildFlags(RequireLaunchInfo("jvm_flags")), &flags);
  Append(options_.jvm_flags_cmdline, &flags);
  return flags;
}

uint32_t JavaBinaryLauncher::Launch() {
  const std::vector<std::wstring> program_arguments =
      ExtractProgramArguments(ProgramArguments(), &options_);

  std::wstring java_runfiles;
  if (!ReadEnv(L"JAVA_RUNFILES", &java_runfiles)) {
    java_runfiles = DefaultRunfilesDirectory();
  }
  WriteEnv(L"JAVA_RUNFILES", java_runfiles);
  const std::wstring jacoco_main_class =
      OptionalLaunchInfo("jacoco_main_class");
  if (!jacoco_main_class.empty()) {
    WriteEnv(L"JACOCO_MAIN_CLASS", jacoco_main_class);
  }

  const std::wstring java_binary =
      Rlocation(RequireLaunchInfo("java_bin_path"), /*workspace_first=*/true);
  if (options_.print_javabin) return PrintJavaBinary(java_binary);
  const std::wstring start_class = RequireLaunchInfo("java_start_class");
  if (start_class == L"--print_javabin") return PrintJavaBinary(java_binary);

  const std::wstring classpath = ClassPath();
  const std::vector<std::wstring> jvm_flags = JvmFlags();

  // Written after everything else that can end the launcher, so that only a
  // command line that is still too long leaves the file behind.
  std::wstring classpath_file;
  std::vector<std::wstring> arguments = {L"-classpath"};
  if (ExceedsLimit(classpath, options_.classpath_limit)) {
    // Named here, not earlier: a launch that writes no file neither loads
    // the random source (milliseconds of a start) nor ends when it fails.
    classpath_file = WriteClasspathFile(
        LauncherPath(), RandomAlnumString(kClasspathFileIdLength), classpath);
    arguments.push_back(L"@" + classpath_file);
  } else {
    arguments.push_back(classpath);
  }
  Append(jvm_flags, &arguments);
  if (!options_.main_advice.empty()) arguments.push_back(options_.main_advice);
  arguments.push_back(start_class);
  Append(program_arguments, &arguments);

  const uint32_t exit_code = RunProcess(java_binary, arguments);
  // Also after a failed start or a printed command: the file is only ever
  // needed by the Java process of this run.
  if (!classpath_file.empty()) DeleteFileAt(classpath_file);
  return exit_code;
}

}  // namespace kiln::launcher
