// The state behind the two sleep-prevention exports: the process-wide count
// of outstanding pushes, reachable only while its lock is held.
#ifndef KILN_NATIVEPLATFORM_SLEEP_PREVENTION_DEPTH_H_
#define KILN_NATIVEPLATFORM_SLEEP_PREVENTION_DEPTH_H_

#include <cstdint>

namespace kiln::nativeplatform {

// Holds the one sleep-prevention lock for its lifetime, waiting as long as
// it takes to get it.
class [[nodiscard]] LockedDepth {
 public:
  LockedDepth();
  ~LockedDepth();
  LockedDepth(const LockedDepth&) = delete;
  LockedDepth& operator=(const LockedDepth&) = delete;

  // The number of outstanding pushes, 0 when the library is loaded.
  std::uint64_t& depth();
};

}  // namespace kiln::nativeplatform

#endif  // KILN_NATIVEPLATFORM_SLEEP_PREVENTION_DEPTH_H_
