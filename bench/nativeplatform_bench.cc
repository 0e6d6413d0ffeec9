// nativeplatform.dll: the cost of counting (an allocate and release pair
// through the counting allocator against a plain HeapAlloc/HeapFree pair of
// the same sizes), the cost of a sleep-prevention push and pop pair, and the
// size of the shipped DLL. The allocator's operations are reached through the
// test-only build of the same sources; push and pop through the shipped DLL.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "nativeplatform/nativeplatform.h"
#include "nativeplatform/testing/exports.h"
#include "tests/support/loaded_library.h"
#include "tests/support/rendezvous.h"

namespace {

using kiln::test::BesideProgram;
using kiln::test::LoadedLibrary;
using kiln::test::Rendezvous;

constexpr int kRounds = 21;
constexpr int kAllocationPairs = 100'000;
constexpr int kSleepPairs = 200'000;
constexpr std::size_t kSizes[] = {16, 24, 40, 64, 100, 256, 1000, 4096};
constexpr std::size_t kSizeCount = std::size(kSizes);

// Runs `work` on `threads` threads that start together; returns the wall time
// in nanoseconds from the start until the last one is done.
double TimeThreads(int threads, const std::function<void()>& work) {
  Rendezvous start(threads + 1);
  std::vector<std::jthread> workers;
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&] {
      start.ArriveAndWait();
      work();
    });
  }
  start.ArriveAndWait();
  const auto begin = std::chrono::steady_clock::now();
  workers.clear();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - begin).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Median over kRounds, in nanoseconds per pair of one thread.
double PerPair(int threads, int pairs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) {
    times.push_back(TimeThreads(threads, work) / pairs);
  }
  return Median(times);
}

// The heap handle asked for once, as a caller that keeps it would do.
void PlainPairsKeepingTheHandle() {
  HANDLE heap = GetProcessHeap();
  for (int i = 0; i < kAllocationPairs; ++i) {
    void* block = HeapAlloc(heap, 0, kSizes[i % kSizeCount]);
    HeapFree(heap, 0, block);
  }
}

// The heap handle asked for at every call, as the allocator must do.
void PlainPairs() {
  for (int i = 0; i < kAllocationPairs; ++i) {
    void* block = HeapAlloc(GetProcessHeap(), 0, kSizes[i % kSizeCount]);
    HeapFree(GetProcessHeap(), 0, block);
  }
}

struct Allocator {
  decltype(kiln_testing_allocate)* allocate;
  decltype(kiln_testing_release)* release;

  void CountingPairs() const {
    for (int i = 0; i < kAllocationPairs; ++i) {
      const std::size_t size = kSizes[i % kSizeCount];
      release(allocate(size, 16), size, 16);
    }
  }
};

// The three kinds of pairs run back to back in each round, each in turn
// first, so that all meet the same state of the heap and of the machine; the
// medians over the rounds keep the figures steady on a busy machine.
void ReportAllocation(const Allocator& allocator) {
  const std::function<void()> kinds[] = {PlainPairsKeepingTheHandle, PlainPairs,
                                         [&] { allocator.CountingPairs(); }};
  constexpr int kKinds = std::size(kinds);
  std::printf(
      "allocate+release pair, sizes 16 to 4096 bytes (ns per pair, "
      "median of %d rounds):\n",
      kRounds);
  PlainPairs();  // grows the heap to its working size
  for (int threads : {1, 8}) {
    std::vector<double> times[kKinds];
    std::vector<double> ratios[kKinds];
    for (int round = 0; round < kRounds; ++round) {
      double time[kKinds];
      for (int i = 0; i < kKinds; ++i) {
        const int kind = (round + i) % kKinds;
        time[kind] = TimeThreads(threads, kinds[kind]);
      }
      for (int kind = 0; kind < kKinds; ++kind) {
        times[kind].push_back(time[kind] / kAllocationPairs);
        ratios[kind].push_back(time[kKinds - 1] / time[kind]);
      }
    }
    std::printf(
        "  %d thread%s: HeapAlloc/HeapFree keeping the handle %.1f, asking "
        "for it each time %.1f; counting allocator %.1f, ratio %.3f and "
        "%.3f\n",
        threads, threads == 1 ? " " : "s", Median(times[0]), Median(times[1]),
        Median(times[2]), Median(ratios[0]), Median(ratios[1]));
  }
}

struct SleepPrevention {
  decltype(kiln_sleep_prevention_push)* push;
  decltype(kiln_sleep_prevention_pop)* pop;

  void Pairs() const {
    for (int i = 0; i < kSleepPairs; ++i) {
      push();
      pop();
    }
  }
};

void ReportSleepPrevention(const SleepPrevention& sleep) {
  std::printf("push+pop pair (ns per pair, median of %d rounds):\n", kRounds);
  const double idle = PerPair(1, kSleepPairs, [&] { sleep.Pairs(); });
  // An outstanding push keeps every pair away from the system calls, so
  // that the lock and the count are all that is measured.
  sleep.push();
  const double nested = PerPair(1, kSleepPairs, [&] { sleep.Pairs(); });
  const double contended = PerPair(8, kSleepPairs, [&] { sleep.Pairs(); });
  sleep.pop();
  std::printf(
      "  1 thread,  from idle (2 SetThreadExecutionState calls): %.1f\n", idle);
  std::printf("  1 thread,  nested: %.1f\n", nested);
  std::printf(
      "  8 threads, nested: %.1f per pair of one thread, %.1f per pair of "
      "all\n",
      contended, contended / 8);
}

}  // namespace

int main() {
  const LoadedLibrary shipped(L"nativeplatform.dll");
  const LoadedLibrary testing(L"nativeplatform_testing.dll");
  const Allocator allocator{
      testing.Get<decltype(kiln_testing_allocate)>("kiln_testing_allocate"),
      testing.Get<decltype(kiln_testing_release)>("kiln_testing_release")};
  const SleepPrevention sleep{shipped.Get<decltype(kiln_sleep_prevention_push)>(
                                  "kiln_sleep_prevention_push"),
                              shipped.Get<decltype(kiln_sleep_prevention_pop)>(
                                  "kiln_sleep_prevention_pop")};
  if (allocator.allocate == nullptr || allocator.release == nullptr ||
      sleep.push == nullptr || sleep.pop == nullptr) {
    std::fprintf(stderr, "cannot load the DLLs beside the benchmark\n");
    return 1;
  }
  std::printf("nativeplatform.dll: %ju bytes (stripped)\n",
              static_cast<std::uintmax_t>(std::filesystem::file_size(
                  BesideProgram(L"nativeplatform.dll"))));
  ReportAllocation(allocator);
  ReportSleepPrevention(sleep);
  return 0;
}
