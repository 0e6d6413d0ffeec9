#include "launcher/bash_launcher.h"

#include <string>
#include <vector>

#include "core/path_text.h"
#include "core/program_search.h"
#include "util/environment.h"
#include "util/windows_path.h"

namespace kiln::launcher {
namespace {

// Runs the script (parameter 0) as a command with the launcher's arguments as
// the positional parameters.
constexpr wchar_t kRunScriptCommand[] = L"\"$0\" \"$@\"";

}  // namespace

uint32_t BashBinaryLauncher::Launch() {
  bool is_file = false;
  const std::wstring interpreter =
      Interpreter("bash_bin_path", L"bash", &is_file);
  if (is_file) {
    // The folder of the file that starts: a relative path's is under the
    // current folder, where the launcher checked it.
    std::wstring path =
        core::ParentDirectory(core::IsRelativeProgramPath(interpreter)
                                  ? util::ToAbsolutePath(interpreter)
                                  : interpreter);
    path += L';';
    std::wstring inherited;
    util::ReadEnv(L"PATH", &inherited);
    path += inherited;
    util::WriteEnv(L"PATH", path);
  }
  const std::vector<std::wstring>& arguments = ProgramArguments();
  std::vector<std::wstring> command = {
      L"-c", kRunScriptCommand,
      Rlocation(RequireLaunchInfo("bash_file_rlocationpath"),
                /*workspace_first=*/true)};
  for (size_t i = 1; i < arguments.size(); ++i) {
    command.push_back(arguments[i]);
  }
  return RunProcess(interpreter, command);
}

}  // namespace kiln::launcher
