#include "launcher/command_line.h"

#include <algorithm>

#include "core/command_line.h"
#include "util/messages.h"

namespace kiln::launcher {

std::unique_ptr<wchar_t[]> CommandLineBuffer(
    std::wstring_view executable,
    const std::vector<std::wstring>& quoted_arguments) {
  std::wstring line;
  if (!core::ComposeCommandLine(executable, quoted_arguments, &line)) {
    util::FatalLauncherError("Command line too long: %ls", line.c_str());
  }
  // Zero-filled, so the copied text ends with a NUL.
  auto buffer = std::make_unique<wchar_t[]>(core::kCommandLineBufferSize);
  std::copy(line.begin(), line.end(), buffer.get());
  return buffer;
}

}  // namespace kiln::launcher
