#include "fuzz/windows_argv.h"

namespace kiln::fuzz {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Argument 0: up to the closing quote when it begins with one, else up to
// the first blank; backslashes are plain characters.
size_t ReadProgramName(std::wstring_view line, SplitCommandLine* split) {
  std::wstring name;
  size_t at = 0;
  if (!line.empty() && line[0] == L'"') {
    const size_t close = line.find(L'"', 1);
    name = line.substr(1, close == std::wstring_view::npos ? close : close - 1);
    at = close == std::wstring_view::npos ? line.size() : close + 1;
    if (at < line.size() && !IsBlank(line[at])) split->splitters_differ = true;
  } else {
    while (at < line.size() && !IsBlank(line[at])) name += line[at++];
  }
  split->arguments.push_back(std::move(name));
  return at;
}

// One argument from `at`, which holds no blank; returns where it ends.
size_t ReadArgument(std::wstring_view line, size_t at, std::wstring* argument,
                    bool* splitters_differ) {
  bool quoted = false;
  while (at < line.size() && (quoted || !IsBlank(line[at]))) {
    size_t backslashes = 0;
    while (at < line.size() && line[at] == L'\\') {
      ++backslashes;
      ++at;
    }
    if (at == line.size() || line[at] != L'"') {
      argument->append(backslashes, L'\\');
      // A run of backslashes is followed by what the loop reads next.
      if (backslashes == 0) *argument += line[at++];
      continue;
    }
    argument->append(backslashes / 2, L'\\');
    if (backslashes % 2 == 1) {
      *argument += L'"';
    } else if (quoted && at + 1 < line.size() && line[at + 1] == L'"') {
      *argument += L'"';
      *splitters_differ = true;
      ++at;
    } else {
      quoted = !quoted;
    }
    ++at;
  }
  return at;
}

}  // namespace

SplitCommandLine SplitWindowsCommandLine(std::wstring_view line) {
  SplitCommandLine split;
  size_t at = ReadProgramName(line, &split);
  for (;;) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size()) return split;
    std::wstring argument;
    at = ReadArgument(line, at, &argument, &split.splitters_differ);
    split.arguments.push_back(std::move(argument));
  }
}

}  // namespace kiln::fuzz
