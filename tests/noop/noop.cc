// The cheapest Windows child there is: ends at once, with the exit code its
// first argument names (decimal, or hexadecimal after "0x"), else with 0 -
// whatever other arguments it has, so that a launcher copy can start it as
// its interpreter. A baseline for launch-time benchmarks and a harmless child
// for tests.
#include "tests/support/exit_code.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 0;
  return static_cast<int>(kiln::test::ParseExitCode(argv[1]).value_or(0));
}
