#include "launcher/python_launcher.h"

#include <string>
#include <vector>

#include "core/path_text.h"

namespace kiln::launcher {
namespace {

// The program's main file: a runfile, or the zip or companion file beside the
// launcher.
std::wstring MainFileBeside(const std::wstring& launcher_path, bool use_zip) {
  const std::wstring stem = core::WithoutExeSuffix(launcher_path);
  return use_zip ? stem + L".zip" : stem;
}

}  // namespace

uint32_t PythonBinaryLauncher::Launch() {
  bool is_file = false;
  const std::wstring interpreter =
      Interpreter("python_bin_path", L"python", &is_file);
  std::vector<std::wstring> arguments = ProgramArguments();
  const std::wstring short_path = OptionalLaunchInfo("python_file_short_path");
  std::wstring main_file =
      !short_path.empty()
          ? Rlocation(short_path, /*workspace_first=*/false)
          : MainFileBeside(LauncherPath(),
                           RequireLaunchInfo("use_zip_file") == L"1");
  // The main file takes the place of the launcher's invocation name.
  if (arguments.empty()) {
    arguments.push_back(std::move(main_file));
  } else {
    arguments[0] = std::move(main_file);
  }
  return RunProcess(interpreter, arguments);
}

}  // namespace kiln::launcher
