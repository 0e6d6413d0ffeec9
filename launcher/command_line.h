// Windows command lines: quoting each argument so that the standard splitting
// rules (CommandLineToArgvW, the C runtime) give it back unchanged, and
// joining the tokens within the system's limit.
#ifndef KILN_LAUNCHER_COMMAND_LINE_H_
#define KILN_LAUNCHER_COMMAND_LINE_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kiln::launcher {

// The command-line buffer holds at most 32767 code units and a NUL.
inline constexpr size_t kCommandLineBufferSize = 32768;

std::wstring QuoteWindowsArgument(std::wstring_view argument);

// "executable" in double quotes, then a blank and each token. Ends the
// launcher with "Command line too long: %ls" when it does not fit the buffer.
std::unique_ptr<wchar_t[]> ComposeCommandLine(
    std::wstring_view executable,
    const std::vector<std::wstring>& quoted_arguments);

}  // namespace kiln::launcher

#endif  // KILN_LAUNCHER_COMMAND_LINE_H_
