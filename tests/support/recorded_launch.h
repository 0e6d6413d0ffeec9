// The fixture of process-level launch tests whose program is the recorder: a
// fresh folder, the record file in it, and the options a launcher copy runs
// with (the record file named, none of the variables that a launcher reads,
// everything else up to the test).
#ifndef KILN_TESTS_SUPPORT_RECORDED_LAUNCH_H_
#define KILN_TESTS_SUPPORT_RECORDED_LAUNCH_H_

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/record.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_files.h"

namespace kiln::test {

// Every variable that a launcher reads, the switch of its trace among them,
// and the recorder's exit code.
inline constexpr const wchar_t* kLauncherVariables[] = {
    L"RUNFILES_DIR",
    L"RUNFILES_MANIFEST_FILE",
    L"RUNFILES_MANIFEST_ONLY",
    L"JAVA_RUNFILES",
    L"JACOCO_MAIN_CLASS",
    L"JVM_FLAGS",
    L"TEST_TMPDIR",
    L"DEFAULT_JVM_DEBUG_PORT",
    L"DEFAULT_JVM_DEBUG_SUSPEND",
    L"PERSISTENT_TEST_RUNNER",
    L"KILN_LAUNCHER_DEBUG",
    kRecordExitCodeVariable,
};

class RecordedLaunchTest : public testing::Test {
 protected:
  RecordedLaunchTest() {
    options_.environment[kRecordFileVariable] = record_path_;
    for (const wchar_t* name : kLauncherVariables) {
      options_.environment[name] = std::nullopt;
    }
  }

  ProcessResult Run(const std::wstring& copy,
                    const std::vector<std::wstring>& arguments) {
    return RunProgram(copy, arguments, options_);
  }

  // The recorder's view, after checking that the launch itself went well.
  Record Launched(const ProcessResult& result) {
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, 0u);
    return ReadRecord(record_path_);
  }

  // The arguments after argv[0].
  static std::vector<std::wstring> Arguments(const Record& record) {
    return {record.crt_argv.begin() + 1, record.crt_argv.end()};
  }

  ScopedTempDir dir_;
  std::wstring record_path_ = dir_.Join(L"record");
  RunOptions options_;
};

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_RECORDED_LAUNCH_H_
