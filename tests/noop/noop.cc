// The cheapest Windows child there is: ends at once, with exit code 0 or the
// code in its first argument (decimal, or hexadecimal after "0x"). A baseline
// for launch-time benchmarks and a harmless child for tests.
#include <cstdio>

#include "tests/support/exit_code.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 0;
  const auto code = kiln::test::ParseExitCode(argv[1]);
  if (!code) {
    fputs("noop: not an exit code\n", stderr);
    return static_cast<int>(kiln::test::kChildSetupFailure);
  }
  return static_cast<int>(*code);
}
