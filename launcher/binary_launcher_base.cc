#include "launcher/binary_launcher_base.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/ascii.h"
#include "core/command_line.h"
#include "core/path_text.h"
#include "core/program_search.h"
#include "core/windows_path.h"
#include "launcher/command_line.h"
#include "src/main/native/windows/file.h"
#include "util/child_process.h"
#include "util/encoding.h"
#include "util/environment.h"
#include "util/error_text.h"
#include "util/file_system.h"
#include "util/messages.h"
#include "util/trace.h"
#include "util/windows_path.h"

namespace kiln::launcher {
namespace {

constexpr wchar_t kPrintCommandSwitch[] = L"--print_launcher_command";
// ERROR_FILE_NOT_FOUND, the system's code for a program it cannot find.
constexpr uint32_t kFileNotFound = 2;

std::wstring RunfilesDirectory(const std::wstring& own_path) {
  std::wstring dir;
  const bool from_variable = util::ReadEnv(L"RUNFILES_DIR", &dir);
  if (!from_variable) dir = core::DefaultRunfilesPath(own_path);
  if (!core::PathIsAbsolute(dir))
    dir = util::LowerCaseCurrentDirectory() + L"\\" + dir;
  std::wstring normalized;
  if (!util::ToLowerCaseWindowsPath(dir, &normalized)) {
    util::FatalLauncherError("GetRunfilesDir Failed");
  }
  util::Trace("runfiles directory from %: %",
              from_variable ? L"RUNFILES_DIR" : L"beside the copy", normalized);
  return normalized;
}

// The file that a bare program name stands for, looked up in the folders of
// PATH only; or empty, with those folders in `searched`, separated by ";".
// The system's own search looks in the launcher's folder, the current folder
// and the system folders first: a python.exe in the folder that a user runs a
// tool from, or WSL's bash.exe in System32, would start instead.
std::wstring FindOnPath(const std::wstring& file_name, std::wstring* searched) {
  std::wstring path;
  util::ReadEnv(L"PATH", &path);
  std::wstring_view rest = path;
  std::wstring folder;
  while (core::NextSearchFolder(&rest, &folder)) {
    std::wstring file = core::FileInFolder(folder, file_name);
    const bool found = util::FileExistsAt(file);
    util::Trace("on PATH: % $", file, found ? "is a file" : "is no file");
    if (found) return file;
    if (!searched->empty()) *searched += L';';
    *searched += folder;
  }
  return {};
}

// Whether the system would start `file` through cmd.exe: by the name given,
// or by its long name when that is a short 8.3 one. Only a path with a "~"
// can hold a short name the system made: no other launch asks the file
// system for the long form.
bool IsBatchFileToStart(const std::wstring& file) {
  if (core::IsBatchFile(file)) return true;
  if (file.find(L'~') == std::wstring::npos) return false;
  std::wstring absolute;
  std::unique_ptr<wchar_t[]> long_path;
  return util::ConvertToAbsoluteWindowsPath(file, &absolute) &&
         windows::GetLongPath(absolute.c_str(), &long_path).empty() &&
         core::IsBatchFile(long_path.get());
}

}  // namespace

BinaryLauncherBase::BinaryLauncherBase(const LaunchInfo& launch_info,
                                       const std::wstring& own_path, int argc,
                                       wchar_t** argv)
    : own_path_(own_path),
      launch_info_(launch_info),
      manifest_path_(LocateManifest(own_path_)),
      runfiles_dir_(RunfilesDirectory(own_path_)),
      workspace_name_(RequireLaunchInfo("workspace_name")),
      symlink_runfiles_(RequireLaunchInfo("symlink_runfiles_enabled") == L"1") {
  arguments_.assign(argv, argv + argc);
  if (!manifest_path_.empty()) {
    LoadManifest(manifest_path_, &manifest_entries_);
    util::Trace("MANIFEST: %, lines: #", manifest_path_,
                manifest_entries_.size());
  }
}

std::wstring BinaryLauncherBase::QuoteWindowsArgument(
    const std::wstring& argument) const {
  return core::QuoteWindowsArgument(argument);
}

std::wstring BinaryLauncherBase::RequireLaunchInfo(const char* key) const {
  const std::wstring* value = FindLaunchInfo(launch_info_, key);
  if (value == nullptr) {
    util::FatalLauncherError("Cannot find key \"%hs\" from launch data.\n",
                             key);
  }
  return *value;
}

std::wstring BinaryLauncherBase::OptionalLaunchInfo(const char* key) const {
  const std::wstring* value = FindLaunchInfo(launch_info_, key);
  return value == nullptr ? std::wstring() : *value;
}

std::wstring BinaryLauncherBase::Rlocation(std::wstring path,
                                           bool workspace_first) const {
  std::vector<std::wstring> paths;
  paths.push_back(std::move(path));
  return std::move(RlocationEach(std::move(paths), workspace_first)[0]);
}

std::vector<std::wstring> BinaryLauncherBase::RlocationEach(
    std::vector<std::wstring> paths, bool workspace_first) const {
  const char* const mode =
      workspace_first ? "workspace first" : "workspace-relative";
  std::vector<size_t> listed;  // the paths the MANIFEST resolves
  for (size_t i = 0; i < paths.size(); ++i) {
    std::wstring& path = paths[i];
    if (core::PathIsAbsolute(path)) {
      util::Trace("runfile %: absolute", path);
      continue;
    }
    if (path.starts_with(L"../")) {
      path.erase(0, 3);  // a file of another workspace: ../other/x is other/x
    } else if (!workspace_first) {
      path = workspace_name_ + L"/" + path;
    }
    if (!manifest_entries_.empty()) {
      listed.push_back(i);
      continue;
    }
    path = runfiles_dir_ + L"/" + path;
    if (util::TraceOn()) {
      // A note, not a fault: the program may make the file, or not use it.
      util::Trace("runfile % ($): % $", path.c_str() + runfiles_dir_.size() + 1,
                  mode, path,
                  util::FileExistsAt(path) ? "is a file" : "is no file");
    }
  }
  if (listed.empty()) return paths;
  std::vector<std::wstring_view> runfiles_paths;
  for (const size_t i : listed) runfiles_paths.push_back(paths[i]);
  std::vector<size_t> lines(listed.size());
  std::vector<std::optional<std::wstring>> real_paths =
      manifest_entries_.FindEach(runfiles_paths, &lines);
  for (size_t k = 0; k < listed.size(); ++k) {
    std::wstring& path = paths[listed[k]];
    if (!real_paths[k]) {
      util::FatalLauncherError(
          "Rlocation failed on %ls, path doesn't exist in MANIFEST file %ls",
          path.c_str(), manifest_path_.c_str());
    }
    util::Trace("runfile % ($): MANIFEST line #, %", path, mode, lines[k],
                *real_paths[k]);
    path = std::move(*real_paths[k]);
  }
  return paths;
}

std::wstring BinaryLauncherBase::Interpreter(const char* key,
                                             std::wstring_view bare_name,
                                             bool* is_file) {
  std::wstring interpreter = RequireLaunchInfo(key);
  util::Trace("interpreter: %", interpreter);
  if (core::WithoutExeSuffix(interpreter) != bare_name) {
    interpreter = Rlocation(interpreter, /*workspace_first=*/true);
  }
  *is_file = util::FileExists(interpreter);
  if (*is_file) {
    util::Trace("interpreter % is a file", interpreter);
    return interpreter;
  }
  std::wstring fallback = std::wstring(bare_name) + L".exe";
  util::Trace("interpreter % is no file: % instead", interpreter, fallback);
  if (core::WithoutExeSuffix(interpreter) != bare_name) {
    missing_interpreter_ = std::move(interpreter);
  }
  return fallback;
}

std::wstring BinaryLauncherBase::DefaultRunfilesDirectory() const {
  std::wstring dir = core::DefaultRunfilesPath(own_path_);
  std::replace(dir.begin(), dir.end(), L'/', L'\\');
  return dir;
}

void BinaryLauncherBase::SetRunfilesEnvironment() const {
  if (symlink_runfiles_ || manifest_path_.empty()) {
    util::WriteEnv(L"RUNFILES_DIR", runfiles_dir_);
  } else {
    util::WriteEnv(L"RUNFILES_MANIFEST_ONLY", L"1");
    util::WriteEnv(L"RUNFILES_MANIFEST_FILE", manifest_path_);
  }
}

uint32_t BinaryLauncherBase::RunProcess(
    const std::wstring& executable, const std::vector<std::wstring>& arguments,
    bool no_window) {
  std::vector<std::wstring> quoted;
  quoted.reserve(arguments.size());
  for (const std::wstring& argument : arguments) {
    quoted.push_back(QuoteWindowsArgument(argument));
  }
  if (std::find(quoted.begin(), quoted.end(), kPrintCommandSwitch) !=
      quoted.end()) {
    util::PrintFormatted("%ls\n", executable.c_str());
    for (const std::wstring& token : quoted) {
      util::PrintFormatted("%ls\n", token.c_str());
    }
    return 0;
  }
  SetRunfilesEnvironment();
  std::unique_ptr<wchar_t[]> command_line =
      CommandLineBuffer(executable, quoted);
  // As --print_launcher_command prints it: the executable, then each token.
  util::Trace("command: %", executable);
  for (const std::wstring& token : quoted) util::Trace("command: %", token);
  // The file to start, named to the system as the application name: a bare
  // name is found on PATH, and a relative path is the current folder's file,
  // as the launcher checked it (the system's own search would look beside
  // the launcher first). The command line is left as it is.
  std::wstring program;
  if (core::IsRelativeProgramPath(executable)) {
    program = util::ToAbsolutePath(executable);
  } else if (core::IsBareProgramName(executable)) {
    const std::wstring file_name = core::ProgramFileName(executable);
    std::wstring searched;
    program = FindOnPath(file_name, &searched);
    if (program.empty()) {
      // As the system would fail, with the folders it was looked for in,
      // and the interpreter configured in its place.
      std::wstring configured;
      if (!missing_interpreter_.empty()) {
        core::AppendAscii("The interpreter configured, ", &configured);
        configured += missing_interpreter_;
        core::AppendAscii(", is no file\n", &configured);
      }
      util::ReportLauncherError(
          "Cannot launch process: %ls\n"
          "%lsSearched for %ls in the folders of PATH only: %ls\n"
          "Reason: %ls",
          command_line.get(), configured.c_str(), file_name.c_str(),
          searched.empty() ? L"(none)" : searched.c_str(),
          util::ShownAnsi(util::ErrorCodeText(kFileNotFound)).c_str());
      return kFileNotFound;
    }
  }
  const std::wstring& file = program.empty() ? executable : program;
  if (IsBatchFileToStart(file)) {
    // cmd.exe would read the program's arguments as commands: "&", "|" and
    // "%VAR%" in any argument of the caller would run or expand.
    util::ReportLauncherError(
        "Cannot launch process: %ls is a batch file, and cmd.exe would read "
        "the program's arguments as commands\n"
        "Point the interpreter at the real one (python.exe, bash.exe, "
        "java.exe), not at a script that starts it",
        file.c_str());
    return 1;
  }
  const util::ChildProcess child(command_line.get(), no_window,
                                 program.empty() ? nullptr : program.c_str());
  if (child.started()) {
    if (util::TraceOn()) {
      util::Trace("child started after # ms", util::TraceMilliseconds());
    }
    // The child is given the MANIFEST's path, not its lines: the file is let
    // go while the child starts rather than after it ends. Unmapping a big
    // one takes milliseconds, and a mapped file cannot be replaced.
    manifest_entries_ = Manifest();
    const uint32_t exit_code = child.Wait();
    util::Trace("child exit code: #", exit_code);
    return exit_code;
  }
  util::ReportLauncherError("Cannot launch process: %ls\nReason: %ls",
                            command_line.get(),
                            util::ShownAnsi(child.error_text()).c_str());
  // The code captured when the start failed: writing the message may have
  // reset the thread's last error, and a failed start must not exit 0.
  return child.error_code();
}

}  // namespace kiln::launcher
