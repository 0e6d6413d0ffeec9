// Quoting and command-line composition: the Windows rules split the composed
// line back into exactly the program and its arguments, under every splitter
// (the line never relies on the rules where they differ), an argument that
// needs no quotes is passed as it is, and a line fits exactly when it has
// fewer code units than the buffer.
//
// Input: the program, then the arguments, cut at NUL bytes (fuzz_input.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "fuzz/check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/windows_argv.h"

namespace kiln::fuzz {
namespace {

using core::ComposeCommandLine;
using core::kCommandLineBufferSize;
using core::QuoteWindowsArgument;

std::string ShownList(const std::vector<std::wstring>& list) {
  std::string text;
  for (const std::wstring& item : list) text += "\n  " + Shown(item);
  return text;
}

// Composes the line of `program` and `arguments` and checks it.
std::wstring CheckComposed(const std::wstring& program,
                           const std::vector<std::wstring>& arguments) {
  std::vector<std::wstring> tokens;
  for (const std::wstring& argument : arguments) {
    tokens.push_back(QuoteWindowsArgument(argument));
  }
  std::wstring line = L"earlier text";
  const bool fits = ComposeCommandLine(program, tokens, &line);
  KILN_FUZZ_CHECK(fits == (line.size() < kCommandLineBufferSize),
                  Shown(line).substr(0, 200));
  std::vector<std::wstring> expected = {program};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  const SplitCommandLine split = SplitWindowsCommandLine(line);
  KILN_FUZZ_CHECK(split.arguments == expected,
                  "line " + Shown(line) + "\nsplit into" +
                      ShownList(split.arguments) + "\nexpected" +
                      ShownList(expected));
  KILN_FUZZ_CHECK(!split.splitters_differ, "line " + Shown(line));
  return line;
}

}  // namespace
}  // namespace kiln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kiln::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::wstring> pieces;
  for (const std::string_view piece : SplitAtNul(input)) {
    pieces.push_back(WideText(piece));
  }
  // A program path holds no double quote, and no text passed to a child
  // holds a NUL: the line ends there.
  std::wstring program = std::move(pieces[0]);
  std::erase(program, L'"');
  std::erase(program, L'\0');
  std::vector<std::wstring> arguments(pieces.begin() + 1, pieces.end());
  for (std::wstring& argument : arguments) {
    std::erase(argument, L'\0');
    const std::wstring token = kiln::core::QuoteWindowsArgument(argument);
    const bool plain = !argument.empty() &&
                       argument.find_first_of(L" \t\"") == std::wstring::npos;
    KILN_FUZZ_CHECK(plain == (token == argument), Shown(argument));
  }
  const std::wstring line = CheckComposed(program, arguments);

  // The length rule, with a first argument of plain letters that brings the
  // line to one of the lengths around the limit.
  const size_t length = kiln::core::kCommandLineBufferSize - 2 + size % 4;
  if (line.size() + 1 < length) {
    // Kept from run to run: lines of 32K units, allocated anew, would cost
    // more than everything else here.
    static std::vector<std::wstring> tokens(1);
    static std::wstring long_line;
    tokens.resize(1);
    tokens[0].assign(length - line.size() - 1, L'a');  // and its blank
    for (const std::wstring& argument : arguments) {
      tokens.push_back(kiln::core::QuoteWindowsArgument(argument));
    }
    const bool fits =
        kiln::core::ComposeCommandLine(program, tokens, &long_line);
    KILN_FUZZ_CHECK(long_line.size() == length &&
                        fits == (length < kiln::core::kCommandLineBufferSize),
                    Shown(program) + " " + std::to_string(long_line.size()));
  }
  return 0;
}
