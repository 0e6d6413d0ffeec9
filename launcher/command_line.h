// The command line a child is started with, in the buffer the system is
// given: core/command_line.h's composition, a refusal ending the launcher.
#ifndef KILN_LAUNCHER_COMMAND_LINE_H_
#define KILN_LAUNCHER_COMMAND_LINE_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kiln::launcher {

// core::ComposeCommandLine in a buffer of core::kCommandLineBufferSize code
// units, NUL after the text, which the system may write to. Ends the
// launcher with "Command line too long: %ls" when the line does not fit.
std::unique_ptr<wchar_t[]> CommandLineBuffer(
    std::wstring_view executable,
    const std::vector<std::wstring>& quoted_arguments);

}  // namespace kiln::launcher

#endif  // KILN_LAUNCHER_COMMAND_LINE_H_
