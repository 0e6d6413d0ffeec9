/*
 * Checks the message functions by the exact bytes they leave on the standard streams, and by the
 * exit code where the process ends. Narrow text written around the calls shows two things that the
 * messages alone cannot: whether control came back, and whether the stream's mode was restored.
 */
#include "util/messages.h"

#include <cstdio>
#include <cstdlib>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/stderr_bytes.h"

namespace kiln::util {
namespace {

using ::testing::ExitedWithCode;

// Standard error is a text-mode stream: "\n" arrives as "\r\n".
TEST(FatalLauncherErrorTest, WritesPrefixedLineAsUtf8AndExitsWithOne) {
  // Covers UTF-8 lengths of two and four bytes: U+0443 becomes d1 83, and U+1F600, a surrogate
  // pair in UTF-16, becomes the single sequence f0 9f 98 80.
  KILN_EXPECT_EXIT_BYTES(
      FatalLauncherError("Cannot open %ls (%hs)",
                         L"C:\\\u041f\u0443\u0442\u044c\\\u00e9"
                         L"\U0001F600",
                         "narrow"),
      ExitedWithCode(1),
      "LAUNCHER ERROR: Cannot open "
      "C:\\\xd0\x9f\xd1\x83\xd1\x82\xd1\x8c\\\xc3\xa9"
      "\xf0\x9f\x98\x80 (narrow)\r\n");
}

// The format's own line feed and the appended one are both kept, hence two "\r\n" in a row.
TEST(FatalLauncherErrorTest, FormatWithOwnLineFeedLeavesABlankLine) {
  KILN_EXPECT_EXIT_BYTES(
      FatalLauncherError("Cannot find key \"%hs\" from launch data.\n",
                         "workspace_name"),
      ExitedWithCode(1),
      "LAUNCHER ERROR: Cannot find key \"workspace_name\" from "
      "launch data.\r\n\r\n");
}

TEST(FatalLauncherErrorTest, NothingFollowsTheLine) {
  KILN_EXPECT_EXIT_BYTES(
      {
        FatalLauncherError("stop");
        std::fputs("went on\n", stderr);
      },
      ExitedWithCode(1), "LAUNCHER ERROR: stop\r\n");
}

// In the UTF-8 mode a narrow write is dropped, so narrow text arriving after
// the line shows that the previous mode is back.
TEST(ReportLauncherErrorTest, RestoresTheModeOfStandardError) {
  // Two rounds show that the mode switch can be repeated. Exit code 7 differs from the 1 of a
  // fatal error, so it proves that both calls returned.
  KILN_EXPECT_EXIT_BYTES(
      {
        ReportLauncherError("first %ls", L"\u00fc");
        std::fputs("narrow after\n", stderr);
        ReportLauncherError("second");
        std::fputs("narrow again\n", stderr);
        std::fflush(stderr);
        std::exit(7);
      },
      ExitedWithCode(7),
      "LAUNCHER ERROR: first \xc3\xbc\r\nnarrow after\r\n"
      "LAUNCHER ERROR: second\r\nnarrow again\r\n");
}

// The lone "|" directly after "narrow" would expose an added prefix or line feed.
TEST(PrintFormattedTest, WritesToStandardOutputWithoutPrefixOrLineFeed) {
  testing::internal::CaptureStdout();
  PrintFormatted("%ls and %hs", L"wide \u4e2d", "narrow");
  PrintFormatted("|");
  std::printf("narrow after\n");
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "wide \xe4\xb8\xad and narrow|narrow after\n");
}

}  // namespace
}  // namespace kiln::util
