// Built and linked as the DLL is, this library calls what a compiler calls
// of a runtime by itself: memcpy (of the C library) for a copy, and the stack
// probe ___chkstk_ms (of libgcc) for a frame of more than a page. Its link
// must fail for both, which shows that the DLL, linked the same way, calls
// neither.
#include <cstddef>
#include <cstring>

namespace {

constexpr std::size_t kPageSize = 4096;

}  // namespace

extern "C" __declspec(dllexport) void kiln_probe_copy(void* to,
                                                      const void* from,
                                                      std::size_t size) {
  std::memcpy(to, from, size);
}

extern "C" __declspec(dllexport) unsigned char kiln_probe_large_frame(
    std::size_t at) {
  volatile unsigned char frame[2 * kPageSize];
  frame[at % sizeof frame] = 1;
  return frame[at % sizeof frame];
}
