#include "launcher/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/random_arguments.h"
#include "util/win32.h"

#include <shellapi.h>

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
    tokens.push_back(QuoteWindowsArgument(argument));
  }
  return tokens;
}

std::vector<std::wstring> RoundTrip(
    const std::vector<std::wstring>& arguments) {
  const auto line =
      ComposeCommandLine(LR"(C:\bin\prog.exe)", QuoteAll(arguments));
  return SplitArguments(line.get());
}

struct QuoteCase {
  std::wstring argument;
  std::wstring token;
};

const QuoteCase kQuoteCases[] = {
    // Nothing that needs quoting: unchanged, backslashes and line breaks too.
    {L"abc", L"abc"},
    {LR"(C:\dir\file)", LR"(C:\dir\file)"},
    {LR"(\)", LR"(\)"},
    {LR"(dir\\)", LR"(dir\\)"},
    {L"a\nb", L"a\nb"},
    {L"a\rb", L"a\rb"},
    {L"\u00e9\U0001F600", L"\u00e9\U0001F600"},
    // Empty arguments always get quotes.
    {L"", LR"("")"},
    // Blanks and tabs.
    {L"a b", LR"("a b")"},
    {L"x\ty", L"\"x\ty\""},
    {L" ", LR"(" ")"},
    {L"dir \u00e9 \u00fc", L"\"dir \u00e9 \u00fc\""},
    // Double quotes are escaped.
    {LR"(a"b)", LR"("a\"b")"},
    {LR"(")", LR"("\"")"},
    {LR"("")", LR"("\"\"")"},
    // n backslashes before a double quote become 2n + 1.
    {LR"(a\"b)", LR"("a\\\"b")"},
    {LR"(a\\"b)", LR"("a\\\\\"b")"},
    {LR"(\")", LR"("\\\"")"},
    // n backslashes at the end of a quoted argument become 2n.
    {LR"(C:\my dir\)", LR"("C:\my dir\\")"},
    {LR"( \)", LR"(" \\")"},
    {LR"(a b\\)", LR"("a b\\\\")"},
    // Backslashes before any other character stay as they are.
    {LR"(a\\b c)", LR"("a\\b c")"},
    {LR"(\\server\share\a b)", LR"("\\server\share\a b")"},
};

TEST(QuoteWindowsArgumentTest, PinnedTokensSplitBackUnchanged) {
  for (const QuoteCase& row : kQuoteCases) {
    SCOPED_TRACE(::testing::PrintToString(row.argument));
    EXPECT_EQ(QuoteWindowsArgument(row.argument), row.token);
    EXPECT_EQ(RoundTrip({row.argument}),
              std::vector<std::wstring>{row.argument});
  }
}

struct ComposeCase {
  std::wstring executable;
  std::vector<std::wstring> tokens;
  std::wstring line;
};

TEST(ComposeCommandLineTest, QuotesTheExecutableAndJoinsTokensWithBlanks) {
  const ComposeCase cases[] = {
      {LR"(C:\Python\python.exe)",
       {L"main.py", LR"("a b")"},
       LR"("C:\Python\python.exe" main.py "a b")"},
      // No blank after the executable when there are no arguments.
      {LR"(C:\Program Files\Java\bin\java.exe)",
       {},
       LR"("C:\Program Files\Java\bin\java.exe")"},
      // The executable is used as given, never escaped; tokens likewise.
      {LR"(C:\odd\)", {LR"("")", L"a b"}, LR"("C:\odd\" "" a b)"},
      {L"python.exe", {L""}, LR"("python.exe" )"},
  };
  for (const ComposeCase& row : cases) {
    SCOPED_TRACE(::testing::PrintToString(row.line));
    EXPECT_EQ(
        std::wstring(ComposeCommandLine(row.executable, row.tokens).get()),
        row.line);
  }
}

// The executable L"C:\x.exe" between quotes and a blank take 11 code units;
// one token fills the rest, of plain letters or of surrogate pairs.
std::vector<std::wstring> FillerToken(size_t line_length, bool pairs) {
  const size_t token_length = line_length - 11;
  std::wstring token;
  if (pairs) {
    while (token.size() + 2 <= token_length) token += L"\U0001F600";
  }
  token.resize(token_length, L'a');
  return {token};
}

struct LengthCase {
  size_t length;
  bool pairs;
};

TEST(ComposeCommandLineTest, AcceptsUpTo32767CodeUnits) {
  for (const LengthCase row :
       {LengthCase{32767, false}, LengthCase{32767, true},
        LengthCase{32766, true}}) {
    SCOPED_TRACE(::testing::Message() << row.length << " pairs " << row.pairs);
    const auto tokens = FillerToken(row.length, row.pairs);
    const auto buffer = ComposeCommandLine(LR"(C:\x.exe)", tokens);
    const std::wstring expected = LR"("C:\x.exe" )" + tokens[0];
    ASSERT_EQ(expected.size(), row.length);
    EXPECT_EQ(std::wstring_view(buffer.get(), row.length), expected);
    EXPECT_EQ(buffer[row.length], L'\0');
  }
}

TEST(ComposeCommandLineDeathTest, EndsTheLauncherFrom32768CodeUnits) {
  const std::string prefix = "LAUNCHER ERROR: Command line too long: ";
  const auto plain = FillerToken(32768, false);
  // The message carries the whole command line.
  EXPECT_EXIT(ComposeCommandLine(LR"(C:\x.exe)", plain), ExitedWithCode(1),
              StartsWith(prefix + R"("C:\x.exe" )" +
                         std::string(plain[0].begin(), plain[0].end()) + "\n"));
  // Half as many code points: each surrogate pair counts as two code units.
  const auto pairs = FillerToken(32768, true);
  EXPECT_EXIT(ComposeCommandLine(LR"(C:\x.exe)", pairs), ExitedWithCode(1),
              StartsWith(prefix));
  EXPECT_EXIT(ComposeCommandLine(LR"(C:\x.exe)", FillerToken(100000, false)),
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
                 ComposeCommandLine(L"C:\\bin\\prog.exe", QuoteAll(arguments))
                     .get()));
    }
  }
}

}  // namespace
}  // namespace kiln::launcher
