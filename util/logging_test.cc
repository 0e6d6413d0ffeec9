/*
 * Checks the level names, the printed lines and the exit codes of log records. Whatever prints or
 * exits is run through KILN_EXPECT_EXIT_BYTES, which takes the statement, the expected exit code
 * and the exact bytes on standard error. Line ends are expected as "\r\n" because that stream is
 * in text mode.
 */
#include "util/logging.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/stderr_bytes.h"

namespace kiln::util {
namespace {

using ::testing::ExitedWithCode;

TEST(LogLevelNameTest, NamesTheFiveLevels) {
  EXPECT_STREQ(LogLevelName(kLogInfo), "INFO");
  EXPECT_STREQ(LogLevelName(kLogUser), "USER");
  EXPECT_STREQ(LogLevelName(kLogWarning), "WARNING");
  EXPECT_STREQ(LogLevelName(kLogError), "ERROR");
  EXPECT_STREQ(LogLevelName(kLogFatal), "FATAL");
  // Below the table, where the level must not be used as an index.
  EXPECT_STREQ(LogLevelName(-1), "INFO");
}

TEST(LogLevelNameTest, EndsWithACheckFailureAboveTheTable) {
  // 5 is the first value past the table, 1000 one far beyond it.
  for (const int32_t level : {5, 1000}) {
    SCOPED_TRACE(level);
    KILN_EXPECT_EXIT_BYTES(LogLevelName(level), ExitedWithCode(37),
                           "FATAL: CHECK failed: static_cast<int>(level) < 5: "
                           "LogLevelName: level out of range, there are only "
                           "5 levels.\r\n");
  }
}

// A record below FATAL prints its line, flushed, and the program goes on:
// the child writes a marker after it and exits with a code of its own.
TEST(LogRecordTest, PrintsEachLevelAndGoesOn) {
  // The level name appears from WARNING up; USER prints its text bare, and INFO and below leave
  // only the marker.
  const std::pair<int32_t, const char*> kCases[] = {
      {-3, ""},
      {kLogInfo, ""},
      {kLogUser, "disk 7 of 9\r\n"},
      {kLogWarning, "WARNING: disk 7 of 9\r\n"},
      {kLogError, "ERROR: disk 7 of 9\r\n"},
  };
  for (const auto& [level, line] : kCases) {
    SCOPED_TRACE(level);
    KILN_EXPECT_EXIT_BYTES(
        {
          KILN_LOG(level, 36) << "disk " << 7u << " of "
                              << "9";
          std::fputs("after", stderr);
          std::exit(3);
        },
        ExitedWithCode(3), std::string(line) + "after");
  }
}

// The marker after each record must be missing from the output, for a plain record at the fatal
// level as well as for the macro that fixes that level.
TEST(LogRecordTest, FatalRecordEndsTheProcessWithItsExitCode) {
  KILN_EXPECT_EXIT_BYTES(
      {
        KILN_LOG(kLogFatal, 36)
            << "GetCurrentDirectoryW failed (error " << 5u << ")";
        std::fputs("not reached", stderr);
      },
      ExitedWithCode(36), "FATAL: GetCurrentDirectoryW failed (error 5)\r\n");
  // The largest uint32_t shows that numbers are printed as unsigned.
  KILN_EXPECT_EXIT_BYTES(
      {
        KILN_FATAL_LOG(200) << "number " << 4294967295u;
        std::fputs("not reached", stderr);
      },
      ExitedWithCode(200), "FATAL: number 4294967295\r\n");
}

// Level 5 passes the test for printing and fails when its name is asked for, so neither "text" nor
// the record's own exit code 0 comes through.
TEST(LogRecordTest, LevelAboveFatalIsACheckFailure) {
  KILN_EXPECT_EXIT_BYTES(KILN_LOG(5, 0) << "text", ExitedWithCode(37),
                         "FATAL: CHECK failed: static_cast<int>(level) < 5: "
                         "LogLevelName: level out of range, there are only 5 "
                         "levels.\r\n");
}

}  // namespace
}  // namespace kiln::util
