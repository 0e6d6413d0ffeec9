// Quoting checked against a real child's C runtime: random argument vectors,
// quoted and composed as the launcher does it, started with CreateProcessW,
// and split again by the recorder's wmain.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "tests/support/process_runner.h"
#include "tests/support/random_arguments.h"
#include "tests/support/record.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_files.h"

namespace kiln::test {
namespace {

struct ChildRun {
  std::wstring command_line;
  uint32_t exit_code = 0;
  Record record;
};

std::wstring ComposeFor(const std::wstring& program,
                        const std::vector<std::wstring>& arguments) {
  std::vector<std::wstring> tokens;
  for (const std::wstring& argument : arguments) {
    tokens.push_back(core::QuoteWindowsArgument(argument));
  }
  std::wstring line;
  EXPECT_TRUE(core::ComposeCommandLine(program, tokens, &line));
  return line;
}

// argv[0] is the executable, split by a rule of its own.
std::vector<std::wstring> Arguments(const std::vector<std::wstring>& argv) {
  return argv.empty() ? argv
                      : std::vector<std::wstring>(argv.begin() + 1, argv.end());
}

TEST(ChildArgvTest, RandomArgumentsReachTheChildUnchanged) {
  constexpr unsigned kSeed = 20240607;
  constexpr size_t kVectors = 500;
  // One child costs tens of milliseconds under Wine; a few at a time keep
  // the run short.
  constexpr int kWorkers = 3;

  std::mt19937 random(kSeed);
  std::vector<std::vector<std::wstring>> vectors(kVectors);
  for (auto& arguments : vectors) arguments = RandomArguments(random);

  ScopedTempDir dir;
  const std::wstring recorder = RecorderExe();
  std::vector<ChildRun> runs(kVectors);
  std::atomic<size_t> next{0};
  auto work = [&](int worker) {
    RunOptions options;
    const std::wstring record_file =
        dir.Join(L"record " + std::to_wstring(worker));
    options.environment[kRecordFileVariable] = record_file;
    for (size_t i; (i = next++) < kVectors;) {
      runs[i].command_line = ComposeFor(recorder, vectors[i]);
      runs[i].exit_code =
          RunCommandLine(runs[i].command_line, options).exit_code;
      runs[i].record = ReadRecord(record_file);
    }
  };
  std::vector<std::future<void>> workers;
  for (int worker = 0; worker < kWorkers; ++worker) {
    workers.push_back(std::async(std::launch::async, work, worker));
  }
  for (auto& worker : workers) worker.get();

  for (size_t i = 0; i < kVectors; ++i) {
    const ChildRun& run = runs[i];
    ASSERT_EQ(run.exit_code, 0u) << "vector " << i;
    ASSERT_EQ(run.record.command_line, run.command_line) << "vector " << i;
    ASSERT_EQ(Arguments(run.record.crt_argv), vectors[i])
        << "seed " << kSeed << ", vector " << i << ", command line "
        << ::testing::PrintToString(run.command_line);
  }
}

}  // namespace
}  // namespace kiln::test
