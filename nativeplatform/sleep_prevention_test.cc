// Sleep prevention, tested as a host uses it: the shipped DLL loaded with
// LoadLibraryW, its calls to SetThreadExecutionState observed by redirecting
// its import of that function (Wine's own is a stub).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nativeplatform/nativeplatform.h"
#include "nativeplatform/testing/detach_recorder.h"
#include "nativeplatform/testing/exports.h"
#include "tests/support/file_bytes.h"
#include "tests/support/iat_patch.h"
#include "tests/support/loaded_library.h"
#include "tests/support/rendezvous.h"
#include "tests/support/scoped_temp_dir.h"

namespace kiln::nativeplatform {
namespace {

using test::LoadedLibrary;
using test::Rendezvous;
using test::ScopedIatPatch;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr EXECUTION_STATE kKeepAwake = 0x80000041;
constexpr EXECUTION_STATE kAllowSleep = 0x80000000;

// What the DLL asked of SetThreadExecutionState, in the order of the calls.
class ExecutionStateRecorder {
 public:
  static void Reset(EXECUTION_STATE result) {
    const std::lock_guard guard(mutex_);
    calls_.clear();
    result_ = result;
  }

  static std::vector<EXECUTION_STATE> Take() {
    const std::lock_guard guard(mutex_);
    return std::move(calls_);
  }

  static EXECUTION_STATE WINAPI Record(EXECUTION_STATE state) {
    const std::lock_guard guard(mutex_);
    calls_.push_back(state);
    return result_;
  }

 private:
  static inline std::mutex mutex_;
  static inline std::vector<EXECUTION_STATE> calls_;
  static inline EXECUTION_STATE result_ = 0;
};

// The previous state, as a granted request returns it; a refused one gives 0.
constexpr EXECUTION_STATE kGranted = ES_CONTINUOUS;
constexpr EXECUTION_STATE kRefused = 0;

// A fresh load of a DLL whose requests go to the recorder.
class SleepPreventionClient {
 public:
  explicit SleepPreventionClient(const wchar_t* file_name,
                                 EXECUTION_STATE request_result = kGranted)
      : library_(file_name),
        push_(library_.Get<decltype(kiln_sleep_prevention_push)>(
            "kiln_sleep_prevention_push")),
        pop_(library_.Get<decltype(kiln_sleep_prevention_pop)>(
            "kiln_sleep_prevention_pop")),
        allocated_bytes_(
            library_.Get<decltype(kiln_tracking_allocator_allocated_bytes)>(
                "kiln_tracking_allocator_allocated_bytes")) {
    if (library_.module() != nullptr) {
      patch_.emplace(library_.module(), "kernel32.dll",
                     "SetThreadExecutionState",
                     &ExecutionStateRecorder::Record);
    }
    ExecutionStateRecorder::Reset(request_result);
  }

  bool ready() const {
    return patch_.has_value() && push_ != nullptr && pop_ != nullptr &&
           allocated_bytes_ != nullptr;
  }
  const LoadedLibrary& library() const { return library_; }
  std::int32_t Push() const { return push_(); }
  std::int32_t Pop() const { return pop_(); }
  std::int64_t AllocatedBytes() const { return allocated_bytes_(); }

 private:
  LoadedLibrary library_;
  // Empty when the DLL did not load. A DLL that does not import the function
  // ends the test program with a message naming it.
  std::optional<ScopedIatPatch<decltype(SetThreadExecutionState)>> patch_;
  decltype(kiln_sleep_prevention_push)* push_;
  decltype(kiln_sleep_prevention_pop)* pop_;
  decltype(kiln_tracking_allocator_allocated_bytes)* allocated_bytes_;
};

#define ASSERT_READY(client) \
  ASSERT_TRUE((client).ready()) << "cannot load the DLL or find its exports"

enum class Call { kPush, kPop };

struct Step {
  Call call;
  std::int32_t result;
  std::vector<EXECUTION_STATE> requests;
};

struct Sequence {
  const char* name;
  EXECUTION_STATE request_result;
  std::vector<Step> steps;
};

const Sequence kSequences[] = {
    {"a pop on a fresh load is refused and asks nothing",
     kGranted,
     {{Call::kPop, -2, {}}, {Call::kPush, 0, {kKeepAwake}}}},
    {"nested pushes ask only when leaving and reaching idle",
     kGranted,
     {{Call::kPush, 0, {kKeepAwake}},
      {Call::kPush, 0, {}},
      {Call::kPop, 0, {}},
      {Call::kPop, 0, {kAllowSleep}},
      {Call::kPop, -2, {}}}},
    {"a refused request still counts the push",
     kRefused,
     {{Call::kPush, 0, {kKeepAwake}},
      {Call::kPush, 0, {}},
      {Call::kPop, 0, {}},
      {Call::kPop, 0, {kAllowSleep}},
      {Call::kPop, -2, {}}}},
    {"every return to idle withdraws and every leaving asks again",
     kGranted,
     {{Call::kPush, 0, {kKeepAwake}},
      {Call::kPop, 0, {kAllowSleep}},
      {Call::kPush, 0, {kKeepAwake}},
      {Call::kPop, 0, {kAllowSleep}}}},
};

TEST(SleepPreventionTest, CallSequencesFromAFreshLoad) {
  for (const Sequence& sequence : kSequences) {
    SCOPED_TRACE(sequence.name);
    const SleepPreventionClient client(L"nativeplatform.dll",
                                       sequence.request_result);
    ASSERT_READY(client);
    EXPECT_EQ(client.AllocatedBytes(), 0);
    for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      const Step& step = sequence.steps[i];
      const std::int32_t result =
          step.call == Call::kPush ? client.Push() : client.Pop();
      EXPECT_EQ(result, step.result);
      EXPECT_THAT(ExecutionStateRecorder::Take(),
                  ElementsAreArray(step.requests));
    }
    EXPECT_EQ(client.AllocatedBytes(), 0) << "pushes and pops allocate";
  }
}

TEST(SleepPreventionTest, ThreadsThatAllPushBeforeAnyPopsAskOnceEachWay) {
  for (int threads = 2; threads <= 16; ++threads) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const SleepPreventionClient client(L"nativeplatform.dll");
    ASSERT_READY(client);
    Rendezvous start(threads);
    Rendezvous pushed(threads);
    std::atomic<int> failed_calls = 0;
    std::vector<std::jthread> workers;
    for (int i = 0; i < threads; ++i) {
      workers.emplace_back([&] {
        start.ArriveAndWait();
        if (client.Push() != 0) ++failed_calls;
        pushed.ArriveAndWait();
        if (client.Pop() != 0) ++failed_calls;
      });
    }
    workers.clear();
    EXPECT_EQ(failed_calls, 0);
    EXPECT_THAT(ExecutionStateRecorder::Take(),
                ElementsAre(kKeepAwake, kAllowSleep));
    EXPECT_EQ(client.Pop(), -2) << "the depth did not end at 0";
  }
}

// Each thread runs its own random walk of balanced pushes and pops, so the
// depth of the whole process goes up and down through every interleaving the
// scheduler makes.
void RandomBalancedCalls(const SleepPreventionClient& client,
                         std::uint64_t seed, int calls,
                         std::atomic<int>& failed_calls) {
  constexpr int kMaxNesting = 3;
  std::mt19937_64 random(seed);
  int depth = 0;
  for (int done = 0; done < calls; ++done) {
    const int left = calls - done;
    const bool push =
        depth == 0 || (depth < left && depth < kMaxNesting && random() % 2);
    if (push) {
      if (client.Push() != 0) ++failed_calls;
      ++depth;
    } else {
      if (client.Pop() != 0) ++failed_calls;
      --depth;
    }
    if (depth == 0 && random() % 4 == 0) std::this_thread::yield();
  }
}

TEST(SleepPreventionTest, RandomInterleavingsAlternateTheRequests) {
  constexpr std::uint64_t kSeed = 0x5eed'0007;
  constexpr int kThreads = 16;
  constexpr int kCallsPerThread = 100'000 / kThreads;
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  const SleepPreventionClient client(L"nativeplatform.dll");
  ASSERT_READY(client);
  Rendezvous start(kThreads);
  std::atomic<int> failed_calls = 0;
  std::vector<std::jthread> workers;
  for (int i = 0; i < kThreads; ++i) {
    workers.emplace_back([&, i] {
      start.ArriveAndWait();
      RandomBalancedCalls(client, kSeed + i, kCallsPerThread, failed_calls);
    });
  }
  workers.clear();
  EXPECT_EQ(failed_calls, 0);
  const std::vector<EXECUTION_STATE> requests = ExecutionStateRecorder::Take();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.size() % 2, 0u) << "not balanced at the end";
  for (std::size_t i = 0; i < requests.size(); ++i) {
    ASSERT_EQ(requests[i], i % 2 == 0 ? kKeepAwake : kAllowSleep)
        << "request " << i << " of " << requests.size();
  }
  EXPECT_EQ(client.Pop(), -2) << "the depth did not end at 0";
}

// The test build of the library, whose depth a test sets.
class SleepPreventionDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_READY(client);
    ASSERT_NE(set_depth, nullptr);
  }

  const SleepPreventionClient client{L"nativeplatform_testing.dll"};
  decltype(kiln_testing_set_sleep_prevention_depth)* const set_depth =
      client.library().Get<decltype(kiln_testing_set_sleep_prevention_depth)>(
          "kiln_testing_set_sleep_prevention_depth");
};

TEST_F(SleepPreventionDeathTest, PushAtTheLargestDepthEndsTheProcess) {
  set_depth(UINT64_MAX - 1);
  EXPECT_EQ(client.Push(), 0) << "the depth may reach 2^64 - 1";
  // Exit code 3 and the line alone, as the C runtime's abort() would end it.
  EXPECT_EXIT(client.Push(), ::testing::ExitedWithCode(3),
              "^nativeplatform/sleep_prevention\\.cc:\\d+: sleep prevention "
              "stack depth overflow\r?\n$");
  EXPECT_EQ(client.Pop(), 0);
  EXPECT_THAT(ExecutionStateRecorder::Take(), ElementsAre());
}

// The abort leaves the host as abort() does: no DLL's detach handling runs,
// which would otherwise run with the host's other threads stopped wherever
// they were, maybe holding the locks it needs. A DLL of the host's own
// records whether its handling ran.
TEST_F(SleepPreventionDeathTest, OverflowRunsNoDetachHandlingOfTheHost) {
  const test::ScopedTempDir dir(test::ScopedTempDir::InDeathTest::kSameFolder);
  const std::wstring record = dir.Join(L"detach.txt").wstring();
  const LoadedLibrary host_library(L"detach_recorder.dll");
  const auto record_detach_to =
      host_library.Get<decltype(kiln_testing_record_detach_to)>(
          "kiln_testing_record_detach_to");
  ASSERT_NE(record_detach_to, nullptr) << "cannot load detach_recorder.dll";

  // An ordinary end of the process runs the handling, and the record shows
  // it.
  EXPECT_EXIT(
      {
        record_detach_to(record.c_str());
        ExitProcess(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(test::ReadFileBytes(record), "detached");
  DeleteFileW(record.c_str());

  EXPECT_EXIT(
      {
        record_detach_to(record.c_str());
        set_depth(UINT64_MAX);
        client.Push();
      },
      ::testing::ExitedWithCode(3), "stack depth overflow");
  EXPECT_EQ(test::ReadFileBytes(record), std::nullopt)
      << "the host's detach handling ran after the abort";
}

}  // namespace
}  // namespace kiln::nativeplatform
