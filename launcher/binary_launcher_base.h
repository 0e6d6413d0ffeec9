// The base of the three launchers: what every launcher knows about the run
// (its own path, the launch data, its arguments, the runfiles) and the
// operations they share. Everything is set by the constructor; only the
// MANIFEST's lines change after it: RunProcess lets them go once the child
// has started.
#ifndef KILN_LAUNCHER_BINARY_LAUNCHER_BASE_H_
#define KILN_LAUNCHER_BINARY_LAUNCHER_BASE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/launch_info.h"
#include "launcher/manifest.h"

namespace kiln::launcher {

class BinaryLauncherBase {
 public:
  // Finds and loads the MANIFEST and works out the runfiles directory; ends
  // the launcher when a required key is missing or the runfiles are unusable.
  BinaryLauncherBase(const LaunchInfo& launch_info,
                     const std::wstring& own_path, int argc, wchar_t** argv);
  BinaryLauncherBase(const BinaryLauncherBase&) = delete;
  BinaryLauncherBase& operator=(const BinaryLauncherBase&) = delete;
  virtual ~BinaryLauncherBase() = default;

  // Starts the program and returns the exit code of the launcher.
  virtual uint32_t Launch() = 0;

  virtual std::wstring QuoteWindowsArgument(const std::wstring& argument) const;

 protected:
  // The value of a launch-data key, or the launcher ends with "Cannot find
  // key \"%hs\" from launch data.\n".
  std::wstring RequireLaunchInfo(const char* key) const;
  // The value, or empty when the key is absent.
  std::wstring OptionalLaunchInfo(const char* key) const;

  // All of the launcher's arguments; element 0 is its invocation name.
  const std::vector<std::wstring>& ProgramArguments() const {
    return arguments_;
  }
  std::wstring LauncherPath() const { return own_path_; }

  // The real path of a runfiles path. `workspace_first`: the path already
  // begins with the workspace directory; otherwise the workspace name is put
  // in front. Ends the launcher when a MANIFEST is in use and lacks the path.
  std::wstring Rlocation(std::wstring path, bool workspace_first) const;
  // Rlocation of each path, with one pass over the MANIFEST for all of them;
  // the first path the MANIFEST lacks ends the launcher.
  std::vector<std::wstring> RlocationEach(std::vector<std::wstring> paths,
                                          bool workspace_first) const;

  // The interpreter that the launch-data `key` names: `bare_name` with or
  // without ".exe" as it is, any other value through Rlocation. When that
  // names no file, `bare_name`.exe, found on PATH at the start; `is_file`
  // tells which.
  // The configured one, when it names no file, is kept for the message of a
  // fallback that is not found either.
  std::wstring Interpreter(const char* key, std::wstring_view bare_name,
                           bool* is_file);

  // <own path>.exe.runfiles with backslashes, ignoring RUNFILES_DIR.
  std::wstring DefaultRunfilesDirectory() const;

  // Hands the runfiles to the child through the environment, starts
  // `executable` with the quoted arguments, waits and returns its exit code;
  // or prints the command when an argument is "--print_launcher_command".
  // The last step of a launch: once the child has started, the MANIFEST's
  // lines are gone, and Rlocation would take the runfiles directory.
  uint32_t RunProcess(const std::wstring& executable,
                      const std::vector<std::wstring>& arguments,
                      bool no_window = false);

 private:
  void SetRunfilesEnvironment() const;

  std::wstring own_path_;
  const LaunchInfo& launch_info_;
  std::wstring manifest_path_;  // forward slashes; empty without a MANIFEST
  std::wstring runfiles_dir_;   // absolute, Windows form, lower case
  std::vector<std::wstring> arguments_;
  std::wstring workspace_name_;
  Manifest manifest_entries_;
  // What the launch data named as the interpreter when it was no file and the
  // bare name was taken instead; empty otherwise.
  std::wstring missing_interpreter_;
  bool symlink_runfiles_;
};

}  // namespace kiln::launcher

#endif  // KILN_LAUNCHER_BINARY_LAUNCHER_BASE_H_
