// Starts a Python program: the interpreter with the main file in place of the
// launcher's invocation name. The main file is a runfile, or a zip or
// companion file beside the launcher.
#ifndef KILN_LAUNCHER_PYTHON_LAUNCHER_H_
#define KILN_LAUNCHER_PYTHON_LAUNCHER_H_

#include "launcher/binary_launcher_base.h"

namespace kiln::launcher {

class PythonBinaryLauncher : public BinaryLauncherBase {
 public:
  using BinaryLauncherBase::BinaryLauncherBase;
  uint32_t Launch() override;
};

}  // namespace kiln::launcher

#endif  // KILN_LAUNCHER_PYTHON_LAUNCHER_H_
