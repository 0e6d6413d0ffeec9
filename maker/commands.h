// The tool's two commands, given their parsed arguments: each says what it
// does and what goes wrong on the console and returns the run's exit code.
#ifndef KILN_MAKER_COMMANDS_H_
#define KILN_MAKER_COMMANDS_H_

#include <string>
#include <string_view>

#include "maker/console.h"
#include "maker/options.h"

namespace kiln::maker {

// Checks the entries, then writes the plain launcher followed by them to the
// output; writes nothing when any entry is refused or the launcher is not
// the plain launcher. A signed launcher is taken without its signature when
// what remains has the SHA-256 `launcher_sha256` (that of the launcher.exe
// built with the tool).
int RunWrite(Console& console, const WriteCommand& command,
             std::string_view launcher_sha256);

// Prints the entries of the copy and says what the launcher would refuse in
// them, as text or as one JSON object; kExitFailure when it would refuse the
// copy before starting anything (or, under --strict, warns of it).
int RunShow(Console& console, const ShowCommand& command);

}  // namespace kiln::maker

#endif  // KILN_MAKER_COMMANDS_H_
