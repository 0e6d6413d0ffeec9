// The Windows rules for splitting a command line into arguments, written
// from their description rather than from the quoter, for the quoting round
// trip. The program name (argument 0) is read without escapes; after it,
// blanks and tabs outside double quotes separate arguments, 2n backslashes
// before a double quote become n and the quote opens or closes quoting,
// 2n + 1 become n and a literal quote, and other backslashes are literal.
#ifndef KILN_FUZZ_WINDOWS_ARGV_H_
#define KILN_FUZZ_WINDOWS_ARGV_H_

#include <string>
#include <string_view>
#include <vector>

namespace kiln::fuzz {

struct SplitCommandLine {
  std::vector<std::wstring> arguments;
  // Where splitters disagree, this line relies on one of them: the program
  // name's closing quote followed by more than a blank, or two double quotes
  // in a row inside quotes (a literal quote since the 2008 C runtime;
  // CommandLineToArgvW and older runtimes read them otherwise).
  bool splitters_differ = false;
};

SplitCommandLine SplitWindowsCommandLine(std::wstring_view line);

}  // namespace kiln::fuzz

#endif  // KILN_FUZZ_WINDOWS_ARGV_H_
