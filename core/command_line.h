// Windows command lines: quoting each argument so that the standard splitting
// rules (CommandLineToArgvW, the C runtime) give it back unchanged, and
// joining the tokens within the system's limit.
#ifndef KILN_CORE_COMMAND_LINE_H_
#define KILN_CORE_COMMAND_LINE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kiln::core {

// The command-line buffer holds at most 32767 code units and a NUL.
inline constexpr size_t kCommandLineBufferSize = 32768;

std::wstring QuoteWindowsArgument(std::wstring_view argument);

// "executable" in double quotes, then a blank and each token, into `line`.
// false when the line does not fit the buffer; `line` holds it all the same,
// for the message that refuses it.
bool ComposeCommandLine(std::wstring_view executable,
                        const std::vector<std::wstring>& quoted_arguments,
                        std::wstring* line);

}  // namespace kiln::core

#endif  // KILN_CORE_COMMAND_LINE_H_
