#include "launcher/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "tests/support/random_arguments.h"
#include "util/win32.h"

#include <shellapi.h>

// What the system adds to core/command_line.h: the system's own splitter
// gives every argument back, and a line that does not fit ends the launcher.
namespace kiln::launcher {
namespace {

using ::testing::ExitedWithCode;
using ::testing::StartsWith;

// The executable stands first and is split by its own rule, so every
// comparison starts at the first argument.
std::vector<std::wstring> SplitArguments(const wchar_t* command_line) {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(command_line, &count);
  std::vector<std::wstring> arguments;
  if (argv == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.emplace_back(argv[i]);
  LocalFree(argv);
  return arguments;
}

std::vector<std::wstring> QuoteAll(const std::vector<std::wstring>& arguments) {
  std::vector<std::wstring> tokens;
  for (const std::wstring& argument : arguments) {
    tokens.push_back(core::QuoteWindowsArgument(argument));
  }
  return tokens;
}

std::vector<std::wstring> RoundTrip(
    const std::vector<std::wstring>& arguments) {
  const auto line =
      CommandLineBuffer(LR"(C:\bin\prog.exe)", QuoteAll(arguments));
  return SplitArguments(line.get());
}

// The arguments whose tokens core/command_line_test.cc pins, in its groups.
const std::wstring kPinnedArguments[] = {
    // Nothing that needs quoting.
    L"abc", LR"(C:\dir\file)", LR"(\)", LR"(dir\\)", L"a\nb", L"a\rb",
    L"\u00e9\U0001F600",
    // Empty.
    L"",
    // Blanks and tabs.
    L"a b", L"x\ty", L" ", L"dir \u00e9 \u00fc",
    // Double quotes.
    LR"(a"b)", LR"(")", LR"("")",
    // Backslashes before a double quote, at the end, before anything else.
    LR"(a\"b)", LR"(a\\"b)", LR"(\")", LR"(C:\my dir\)", LR"( \)", LR"(a b\\)",
    LR"(a\\b c)", LR"(\\server\share\a b)"};

TEST(QuoteWindowsArgumentTest, PinnedTokensSplitBackUnchanged) {
  for (const std::wstring& argument : kPinnedArguments) {
    SCOPED_TRACE(::testing::PrintToString(argument));
    EXPECT_EQ(RoundTrip({argument}), std::vector<std::wstring>{argument});
  }
}

std::wstring Repeated(std::wstring_view unit, size_t count) {
  std::wstring text;
  for (size_t i = 0; i < count; ++i) text += unit;
  return text;
}

// The executable L"C:\x.exe" between quotes and a blank take 11 code units;
// the token fills the rest, of plain letters or of surrogate pairs.
TEST(CommandLineBufferTest, HoldsUpTo32767CodeUnitsAndANul) {
  const std::wstring kTokens[] = {
      Repeated(L"a", 32767 - 11),
      Repeated(L"\U0001F600", (32767 - 11) / 2),
      Repeated(L"\U0001F600", (32766 - 11) / 2) + L"a",
  };
  for (const std::wstring& token : kTokens) {
    const std::wstring expected = LR"("C:\x.exe" )" + token;
    SCOPED_TRACE(::testing::Message() << expected.size() << " units");
    const auto buffer = CommandLineBuffer(LR"(C:\x.exe)", {token});
    EXPECT_EQ(std::wstring_view(buffer.get(), expected.size()), expected);
    EXPECT_EQ(buffer[expected.size()], L'\0');
  }
}

TEST(CommandLineBufferDeathTest, EndsTheLauncherFrom32768CodeUnits) {
  const std::string prefix = "LAUNCHER ERROR: Command line too long: ";
  const std::wstring plain = Repeated(L"a", 32768 - 11);
  // The message carries the whole command line.
  EXPECT_EXIT(CommandLineBuffer(LR"(C:\x.exe)", {plain}), ExitedWithCode(1),
              StartsWith(prefix + R"("C:\x.exe" )" +
                         std::string(plain.begin(), plain.end()) + "\n"));
  // Half as many code points: each surrogate pair counts as two code units.
  const std::wstring pairs = Repeated(L"\U0001F600", (32768 - 11) / 2) + L"a";
  EXPECT_EXIT(CommandLineBuffer(LR"(C:\x.exe)", {pairs}), ExitedWithCode(1),
              StartsWith(prefix));
  EXPECT_EXIT(CommandLineBuffer(LR"(C:\x.exe)", {Repeated(L"a", 100000)}),
              ExitedWithCode(1), StartsWith(prefix));
}

TEST(QuoteWindowsArgumentTest, RandomArgumentsSplitBackUnchanged) {
  constexpr int kVectorsPerSeed = 25000;
  for (const unsigned seed : {1u, 2u, 3u, 20240601u}) {
    std::mt19937 random(seed);
    for (int i = 0; i < kVectorsPerSeed; ++i) {
      const std::vector<std::wstring> arguments = test::RandomArguments(random);
      ASSERT_EQ(RoundTrip(arguments), arguments)
          << "seed " << seed << ", vector " << i << ", command line "
          << ::testing::PrintToString(std::wstring(
                 CommandLineBuffer(L"C:\\bin\\prog.exe", QuoteAll(arguments))
                     .get()));
    }
  }
}

}  // namespace
}  // namespace kiln::launcher
