#include "launcher/binary_launcher_base.h"

#include <algorithm>
#include <utility>

#include "core/path_text.h"
#include "core/windows_path.h"
#include "launcher/command_line.h"
#include "util/child_process.h"
#include "util/encoding.h"
#include "util/environment.h"
#include "util/messages.h"
#include "util/windows_path.h"

namespace kiln::launcher {
namespace {

constexpr wchar_t kPrintCommandSwitch[] = L"--print_launcher_command";

std::wstring RunfilesDirectory(const std::wstring& own_path) {
  std::wstring dir;
  if (!ReadEnv(L"RUNFILES_DIR", &dir))
    dir = core::DefaultRunfilesPath(own_path);
  if (!core::PathIsAbsolute(dir))
    dir = LowerCaseCurrentDirectory() + L"\\" + dir;
  std::wstring normalized;
  if (!ToLowerCaseWindowsPath(dir, &normalized)) {
    FatalLauncherError(L"GetRunfilesDir Failed");
  }
  return normalized;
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
  if (!manifest_path_.empty()) LoadManifest(manifest_path_, &manifest_entries_);
}

std::wstring BinaryLauncherBase::QuoteWindowsArgument(
    const std::wstring& argument) const {
  return launcher::QuoteWindowsArgument(argument);
}

std::wstring BinaryLauncherBase::RequireLaunchInfo(const char* key) const {
  const std::wstring* value = FindLaunchInfo(launch_info_, key);
  if (value == nullptr) {
    FatalLauncherError(L"Cannot find key \"%hs\" from launch data.\n", key);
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
  std::vector<size_t> listed;  // the paths the MANIFEST resolves
  for (size_t i = 0; i < paths.size(); ++i) {
    std::wstring& path = paths[i];
    if (core::PathIsAbsolute(path)) continue;
    if (path.starts_with(L"../")) {
      path.erase(0, 3);  // a file of another workspace: ../other/x is other/x
    } else if (!workspace_first) {
      path = workspace_name_ + L"/" + path;
    }
    if (manifest_entries_.empty()) {
      path = runfiles_dir_ + L"/" + path;
    } else {
      listed.push_back(i);
    }
  }
  if (listed.empty()) return paths;
  std::vector<std::wstring_view> runfiles_paths;
  for (const size_t i : listed) runfiles_paths.push_back(paths[i]);
  std::vector<std::optional<std::wstring>> real_paths =
      manifest_entries_.FindEach(runfiles_paths);
  for (size_t k = 0; k < listed.size(); ++k) {
    std::wstring& path = paths[listed[k]];
    if (!real_paths[k]) {
      FatalLauncherError(
          L"Rlocation failed on %ls, path doesn't exist in MANIFEST file %ls",
          path.c_str(), manifest_path_.c_str());
    }
    path = std::move(*real_paths[k]);
  }
  return paths;
}

std::wstring BinaryLauncherBase::DefaultRunfilesDirectory() const {
  std::wstring dir = core::DefaultRunfilesPath(own_path_);
  std::replace(dir.begin(), dir.end(), L'/', L'\\');
  return dir;
}

void BinaryLauncherBase::SetRunfilesEnvironment() const {
  if (symlink_runfiles_ || manifest_path_.empty()) {
    WriteEnv(L"RUNFILES_DIR", runfiles_dir_);
  } else {
    WriteEnv(L"RUNFILES_MANIFEST_ONLY", L"1");
    WriteEnv(L"RUNFILES_MANIFEST_FILE", manifest_path_);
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
    PrintFormatted(L"%ls\n", executable.c_str());
    for (const std::wstring& token : quoted) {
      PrintFormatted(L"%ls\n", token.c_str());
    }
    return 0;
  }
  SetRunfilesEnvironment();
  std::unique_ptr<wchar_t[]> command_line =
      ComposeCommandLine(executable, quoted);
  const ChildProcess child(command_line.get(), no_window);
  if (child.started()) {
    // The child is given the MANIFEST's path, not its lines: the file is let
    // go while the child starts rather than after it ends. Unmapping a big
    // one takes milliseconds, and a mapped file cannot be replaced.
    manifest_entries_ = Manifest();
    return child.Wait();
  }
  ReportLauncherError(L"Cannot launch process: %ls\nReason: %ls",
                      command_line.get(),
                      ShownAnsi(child.error_text()).c_str());
  // The code captured when the start failed: writing the message may have
  // reset the thread's last error, and a failed start must not exit 0.
  return child.error_code();
}

}  // namespace kiln::launcher
