#include "launcher/bash_launcher.h"

#include <string>
#include <vector>

#include "core/path_text.h"
#include "util/environment.h"
#include "util/file_system.h"

namespace kiln::launcher {
namespace {

// Runs the script (parameter 0) as a command with the launcher's arguments as
// the positional parameters.
constexpr wchar_t kRunScriptCommand[] = L"\"$0\" \"$@\"";

}  // namespace

uint32_t BashBinaryLauncher::Launch() {
  std::wstring interpreter = RequireLaunchInfo("bash_bin_path");
  if (core::WithoutExeSuffix(interpreter) != L"bash") {
    interpreter = Rlocation(interpreter, /*workspace_first=*/true);
  }
  if (util::FileExists(interpreter)) {
    std::wstring path;
    util::ReadEnv(L"PATH", &path);
    util::WriteEnv(L"PATH", core::ParentDirectory(interpreter) + L";" + path);
  } else {
    interpreter = L"bash.exe";  // found by the system's search at start
  }
  const std::vector<std::wstring>& arguments = ProgramArguments();
  std::vector<std::wstring> command = {
      L"-c", kRunScriptCommand,
      Rlocation(RequireLaunchInfo("bash_file_rlocationpath"),
                /*workspace_first=*/true)};
  if (!arguments.empty()) {
    command.insert(command.end(), arguments.begin() + 1, arguments.end());
  }
  return RunProcess(interpreter, command);
}

}  // namespace kiln::launcher
