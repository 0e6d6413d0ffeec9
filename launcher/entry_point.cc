#include "launcher/entry_point.h"

#include <memory>
#include <string>

#include "launcher/bash_launcher.h"
#include "launcher/binary_launcher_base.h"
#include "launcher/java_launcher.h"
#include "launcher/launch_info.h"
#include "launcher/long_path.h"
#include "launcher/python_launcher.h"
#include "util/messages.h"
#include "util/trace.h"
#include "util/win32.h"

namespace kiln::launcher {
namespace {

// Room for a path of 32767 code units and its NUL.
constexpr DWORD kOwnPathBufferSize = 32768;

std::wstring OwnExecutablePath() {
  auto buffer = std::make_unique<wchar_t[]>(kOwnPathBufferSize);
  const DWORD length =
      GetModuleFileNameW(nullptr, buffer.get(), kOwnPathBufferSize);
  if (length == 0 || length >= kOwnPathBufferSize) {
    util::FatalLauncherError("Failed to obtain executable filename");
  }
  return std::wstring(buffer.get(), length);
}

std::unique_ptr<BinaryLauncherBase> MakeLauncher(
    const std::wstring& binary_type, const LaunchInfo& launch_info,
    const std::wstring& own_path, int argc, wchar_t** argv) {
  if (binary_type == L"Java") {
    return std::make_unique<JavaBinaryLauncher>(launch_info, own_path, argc,
                                                argv);
  }
  if (binary_type == L"Bash") {
    return std::make_unique<BashBinaryLauncher>(launch_info, own_path, argc,
                                                argv);
  }
  if (binary_type == L"Python") {
    return std::make_unique<PythonBinaryLauncher>(launch_info, own_path, argc,
                                                  argv);
  }
  util::FatalLauncherError("Unknown binary type, cannot launch anything.");
}

}  // namespace

uint32_t RunLauncher(int argc, wchar_t** argv) {
  util::StartTrace();
  const std::wstring own_path = ToLongWindowsPath(OwnExecutablePath());
  util::Trace("copy: %", own_path);
  LaunchInfo launch_info;
  if (!ReadLaunchData(own_path, &launch_info)) {
    util::FatalLauncherError("Failed to parse launch info.");
  }
  const std::wstring* binary_type = FindLaunchInfo(launch_info, "binary_type");
  if (binary_type == nullptr) {
    util::FatalLauncherError("Cannot find key \"%hs\" from launch data.",
                             "binary_type");
  }
  auto launcher = MakeLauncher(*binary_type, launch_info, own_path, argc, argv);
  return launcher->Launch();
}

}  // namespace kiln::launcher
