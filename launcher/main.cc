/*
 * Passes the command line on; RunLauncher's result becomes the exit code.
 */
#include "launcher/entry_point.h"

int wmain(int argc, wchar_t** argv) {
  return static_cast<int>(kiln::launcher::RunLauncher(argc, argv));
}
