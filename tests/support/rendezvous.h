// Threads that start together, for tests and benchmarks that run work on
// several threads at once.
#ifndef KILN_TESTS_SUPPORT_RENDEZVOUS_H_
#define KILN_TESTS_SUPPORT_RENDEZVOUS_H_

#include <atomic>

namespace kiln::test {

// Holds each arriving thread until `count` threads have arrived. (The
// toolchain's std::latch never wakes its waiters on Windows.)
class Rendezvous {
 public:
  explicit Rendezvous(int count) : missing_(count) {}
  void ArriveAndWait();

 private:
  std::atomic<int> missing_;
};

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_RENDEZVOUS_H_
