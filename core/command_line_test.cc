#include "core/command_line.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

// Each token pinned literally; launcher/command_line_test.cc splits them back
// with the system's own splitter.
namespace kiln::core {
namespace {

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
    {L"\u00e9\xD83D\xDE00", L"\u00e9\xD83D\xDE00"},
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

TEST(QuoteWindowsArgumentTest, PinnedTokens) {
  for (const QuoteCase& row : kQuoteCases) {
    SCOPED_TRACE(::testing::PrintToString(row.argument));
    EXPECT_EQ(QuoteWindowsArgument(row.argument), row.token);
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
    std::wstring line = L"earlier text";
    EXPECT_TRUE(ComposeCommandLine(row.executable, row.tokens, &line));
    EXPECT_EQ(line, row.line);
  }
}

// The executable L"C:\x.exe" between quotes and a blank take 11 code units;
// one token fills the rest, of plain letters or of surrogate pairs.
std::vector<std::wstring> FillerToken(size_t line_length, bool pairs) {
  const size_t token_length = line_length - 11;
  std::wstring token;
  if (pairs) {
    while (token.size() + 2 <= token_length) token += L"\xD83D\xDE00";
  }
  token.resize(token_length, L'a');
  return {token};
}

// Surrogate pairs count as two code units each: half as many code points of
// them reach the limit.
TEST(ComposeCommandLineTest, FitsUpTo32767CodeUnitsAndNamesALongerLine) {
  const struct {
    size_t length;
    bool pairs;
    bool fits;
  } kCases[] = {
      {32766, true, true},   {32767, false, true}, {32767, true, true},
      {32768, false, false}, {32768, true, false}, {100000, false, false},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(::testing::Message() << row.length << " pairs " << row.pairs);
    const auto tokens = FillerToken(row.length, row.pairs);
    std::wstring line;
    EXPECT_EQ(ComposeCommandLine(LR"(C:\x.exe)", tokens, &line), row.fits);
    // A refused line is given whole, for the message that names it.
    EXPECT_EQ(line, LR"("C:\x.exe" )" + tokens[0]);
    EXPECT_EQ(line.size(), row.length);
  }
}

}  // namespace
}  // namespace kiln::core
