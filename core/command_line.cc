#include "core/command_line.h"

namespace kiln::core {

std::wstring QuoteWindowsArgument(std::wstring_view argument) {
  if (argument.empty()) return L"\"\"";
  if (argument.find_first_of(L" \t\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  // Inside double quotes a backslash is literal unless a run of them reaches
  // a double quote: the splitter then halves the run, and an odd run makes
  // the quote literal. So n backslashes before a quote become 2n + 1.
  std::wstring token = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    const size_t escapes = c == L'"' ? backslashes + 1 : 0;
    token.append(backslashes + escapes, L'\\');
    token.push_back(c);
    backslashes = 0;
  }
  // A run at the end reaches the closing quote, which must stay a delimiter.
  token.append(2 * backslashes, L'\\');
  token.push_back(L'"');
  return token;
}

bool ComposeCommandLine(std::wstring_view executable,
                        const std::vector<std::wstring>& quoted_arguments,
                        std::wstring* line) {
  *line = L"\"";
  *line += executable;
  *line += L'"';
  for (const std::wstring& token : quoted_arguments) {
    *line += L' ';
    *line += token;
  }
  return line->size() < kCommandLineBufferSize;
}

}  // namespace kiln::core
