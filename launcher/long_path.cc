#include "launcher/long_path.h"

#include <memory>

#include "core/windows_path.h"
#include "src/main/native/windows/file.h"
#include "util/messages.h"
#include "util/windows_path.h"

namespace kiln::launcher {

std::wstring ToLongWindowsPath(std::wstring_view path) {
  const std::wstring absolute = util::ToAbsoluteWindowsPath(path);
  std::unique_ptr<wchar_t[]> long_path;
  const std::wstring error = windows::GetLongPath(absolute.c_str(), &long_path);
  if (!error.empty()) {
    util::ReportLauncherError("Failed to get long path for %ls: %ls",
                              std::wstring(path).c_str(), error.c_str());
    // An empty path, which the launch-data reader refuses: the caller ends
    // with its own message.
    return {};
  }
  return core::SkipDevicePrefix(long_path.get());
}

}  // namespace kiln::launcher
