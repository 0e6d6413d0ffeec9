// The C runtime's standard output and error streams. The stdout and stderr
// of the toolchain's headers call a helper of its static runtime library,
// which keeps its own address in writable data: a 512-byte section of every
// launcher copy for 16 bytes. The runtime's table of streams, which the
// helper reads, is reached here directly.
#ifndef KILN_UTIL_STANDARD_STREAMS_H_
#define KILN_UTIL_STANDARD_STREAMS_H_

#include <cstdio>

namespace kiln::util {

// The descriptors of the two streams, which the runtime gives them at start.
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// The stream of `descriptor`, kStandardOutput or kStandardError.
inline FILE* StandardStream(int descriptor) {
  return &__iob_func()[descriptor];
}

}  // namespace kiln::util

#endif  // KILN_UTIL_STANDARD_STREAMS_H_
