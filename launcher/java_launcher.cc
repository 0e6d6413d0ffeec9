#include "launcher/java_launcher.h"

#include <utility>
#include <vector>

#include "core/path_text.h"
#include "launcher/classpath_file.h"
#include "util/environment.h"
#include "util/file_system.h"
#include "util/messages.h"
#include "util/secure_random.h"
#include "util/trace.h"

namespace kiln::launcher {
namespace {

constexpr size_t kClasspathFileIdLength = 10;

uint32_t SecureRandom32(const util::SecureRandomSource& source) {
  uint32_t value = 0;
  int32_t status = 0;
  if (!source.Draw(&value, &status)) {
    // A guessable file name next to the launcher is not an option.
    util::FatalLauncherError("Couldn't draw random numbers: status 0x%08lx",
                             static_cast<unsigned long>(status));
  }
  return value;
}

void Append(const std::vector<std::wstring>& items,
            std::vector<std::wstring>* list) {
  for (const std::wstring& item : items) list->push_back(item);
}

uint32_t PrintJavaBinary(const std::wstring& java_binary) {
  util::PrintFormatted("%ls\n", java_binary.c_str());
  return 0;
}

// A TEST_TMPDIR that names no folder counts as unset.
void ReadFlagVariables(core::JavaEnvironment* environment) {
  util::ReadEnv(L"DEFAULT_JVM_DEBUG_SUSPEND",
                &environment->default_debug_suspend);
  util::ReadEnv(L"PERSISTENT_TEST_RUNNER",
                &environment->persistent_test_runner);
  util::ReadEnv(L"JVM_FLAGS", &environment->jvm_flags);
  std::wstring& temporary_directory = environment->temporary_directory;
  if (util::ReadEnv(L"TEST_TMPDIR", &temporary_directory) &&
      !util::DirectoryExists(temporary_directory)) {
    temporary_directory.clear();
  }
}

// A negative limit, sign-extended, is larger than every length.
bool ExceedsLimit(const std::wstring& classpath, int32_t limit) {
  const bool exceeds = static_cast<uint64_t>(classpath.size()) >
                       static_cast<uint64_t>(static_cast<int64_t>(limit));
  util::Trace("class path: # code units, limit #, $", classpath.size(), limit,
              exceeds ? "in a file" : "on the command line");
  return exceeds;
}

// The arguments that the launcher took as its own: those not passed on, in
// which the program's arguments keep their order.
void TraceOptionsTaken(const std::vector<std::wstring>& arguments,
                       const std::vector<std::wstring>& program_arguments) {
  size_t next = 0;
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (next < program_arguments.size() &&
        arguments[i] == program_arguments[next]) {
      ++next;
    } else {
      util::Trace("launcher option: %", arguments[i]);
    }
  }
}

}  // namespace

std::vector<std::wstring> JavaProgramArguments(
    const std::vector<std::wstring>& arguments,
    core::JavaEnvironment* environment, core::JavaOptions* options) {
  util::ReadEnv(L"DEFAULT_JVM_DEBUG_PORT", &environment->default_debug_port);
  std::vector<std::wstring> program_arguments;
  core::JavaOptionError error;
  if (!core::ExtractProgramArguments(arguments, *environment, options,
                                     &program_arguments, &error)) {
    util::FatalLauncherError(error.format, error.subject.c_str());
  }
  if (util::TraceOn()) TraceOptionsTaken(arguments, program_arguments);
  return program_arguments;
}

std::wstring RandomAlnumString(size_t count) {
  const util::SecureRandomSource source;
  if (!source.available()) {
    util::FatalLauncherError("Couldn't load the system's random number source");
  }
  return core::AlnumStringFrom(count,
                               [&source] { return SecureRandom32(source); });
}

JavaBinaryLauncher::JavaBinaryLauncher(const LaunchInfo& launch_info,
                                       const std::wstring& own_path, int argc,
                                       wchar_t** argv)
    : BinaryLauncherBase(launch_info, own_path, argc, argv) {}

JavaBinaryLauncher::~JavaBinaryLauncher() = default;

std::wstring JavaBinaryLauncher::ClassPath() const {
  if (options_.singlejar) {
    const std::wstring deploy_jar =
        core::WithoutExeSuffix(LauncherPath()) + L"_deploy.jar";
    if (!util::FileExists(deploy_jar)) {
      util::FatalLauncherError(
          "Option --singlejar was passed, but %ls does not exist.\n  (You "
          "may need to build it explicitly.)",
          deploy_jar.c_str());
    }
    return deploy_jar;
  }
  std::vector<std::wstring> entries =
      core::SplitAtSeparator(options_.main_advice_classpath, L';');
  for (std::wstring& entry :
       core::SplitAtSeparator(RequireLaunchInfo("classpath"), L';')) {
    entries.push_back(std::move(entry));
  }
  std::wstring classpath;
  bool first = true;
  for (const std::wstring& entry :
       RlocationEach(std::move(entries), /*workspace_first=*/false)) {
    // Between entries only: Java takes an empty last entry for the current
    // folder, where a class planted by anyone could then run.
    if (!first) classpath += L';';
    classpath += entry;
    first = false;
  }
  return classpath;
}

std::vector<std::wstring> JavaBinaryLauncher::JvmFlags(
    core::JavaEnvironment* environment) const {
  const std::wstring launch_data_flags = RequireLaunchInfo("jvm_flags");
  ReadFlagVariables(environment);
  return core::AssembleJvmFlags(options_, *environment, launch_data_flags);
}

uint32_t JavaBinaryLauncher::Launch() {
  // Each variable is read where the launch first needs it: a TEST_TMPDIR
  // that cannot be made absolute ends the launcher only after the faults
  // found before it, and not at all with --print_javabin.
  core::JavaEnvironment environment;
  const std::vector<std::wstring> program_arguments =
      JavaProgramArguments(ProgramArguments(), &environment, &options_);

  std::wstring java_runfiles;
  if (!util::ReadEnv(L"JAVA_RUNFILES", &java_runfiles)) {
    java_runfiles = DefaultRunfilesDirectory();
  }
  util::WriteEnv(L"JAVA_RUNFILES", java_runfiles);
  const std::wstring jacoco_main_class =
      OptionalLaunchInfo("jacoco_main_class");
  if (!jacoco_main_class.empty()) {
    util::WriteEnv(L"JACOCO_MAIN_CLASS", jacoco_main_class);
  }

  const std::wstring java_binary =
      Rlocation(RequireLaunchInfo("java_bin_path"), /*workspace_first=*/true);
  if (options_.print_javabin) return PrintJavaBinary(java_binary);
  const std::wstring start_class = RequireLaunchInfo("java_start_class");
  if (start_class == L"--print_javabin") return PrintJavaBinary(java_binary);

  const std::wstring classpath = ClassPath();
  const std::vector<std::wstring> jvm_flags = JvmFlags(&environment);

  // Written after everything else that can end the launcher, so that only a
  // command line that is still too long leaves the file behind.
  std::wstring classpath_file;
  std::vector<std::wstring> arguments = {L"-classpath"};
  if (ExceedsLimit(classpath, options_.classpath_limit)) {
    // Named here, not earlier: a launch that writes no file neither loads
    // the random source (milliseconds of a start) nor ends when it fails.
    classpath_file = WriteClasspathFile(
        LauncherPath(), RandomAlnumString(kClasspathFileIdLength), classpath);
    arguments.push_back(L"@");
    arguments.back() += classpath_file;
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
  if (!classpath_file.empty()) util::DeleteFileAt(classpath_file);
  return exit_code;
}

}  // namespace kiln::launcher
