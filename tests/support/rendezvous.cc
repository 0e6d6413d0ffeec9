/*
 * Arrivals count down a shared atomic, then spin, yielding, until none is missing.
 */
#include "tests/support/rendezvous.h"

#include <thread>

namespace kiln::test {

void Rendezvous::ArriveAndWait() {
  --missing_;
  while (missing_ > 0) std::this_thread::yield();
}

}  // namespace kiln::test
