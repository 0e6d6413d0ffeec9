// Starts a Bash program: bash -c "\"$0\" \"$@\"" <script> <arguments>, with
// the interpreter's directory put in front of PATH.
#ifndef KILN_LAUNCHER_BASH_LAUNCHER_H_
#define KILN_LAUNCHER_BASH_LAUNCHER_H_

#include "launcher/binary_launcher_base.h"

namespace kiln::launcher {

class BashBinaryLauncher : public BinaryLauncherBase {
 public:
  using BinaryLauncherBase::BinaryLauncherBase;
  uint32_t Launch() override;
};

}  // namespace kiln::launcher

#endif  // KILN_LAUNCHER_BASH_LAUNCHER_H_
