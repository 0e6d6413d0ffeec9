// The tool's arguments, UTF-8 text without the program's name: the command
// ("write" or "show") first, then its options and entries.
#ifndef KILN_MAKER_OPTIONS_H_
#define KILN_MAKER_OPTIONS_H_

#include <string>
#include <string_view>
#include <vector>

namespace kiln::maker {

struct WriteCommand {
  std::string launcher;  // empty: launcher.exe beside the tool
  std::string output;
  // In the order given; each is an entry or the name of a file of entries.
  struct Source {
    enum class Kind {
      kEntry,
      kEntriesFile,  // --entries: one KEY=VALUE a line
      kJsonFile,     // --entries-json: what show --json prints
    };
    Kind kind;
    std::string text;
    std::string origin;  // "argument N", N counting the command as 1
  };
  std::vector<Source> sources;
  bool strict = false;  // --strict or -Werror: every warning is an error
};

// Parses the arguments of "write" (args[0]); a usage error returns false
// with `error` set. An option's value is the next argument, or follows "="
// in the long form; after "--" every argument is an entry.
bool ParseWrite(const std::vector<std::string>& args, WriteCommand* command,
                std::string* error);

struct ShowCommand {
  std::string file;
  bool json = false;    // --json
  bool strict = false;  // --strict or -Werror: a warning fails the copy
};

// Parses the arguments of "show" (args[0]) like ParseWrite.
bool ParseShow(const std::vector<std::string>& args, ShowCommand* command,
               std::string* error);

// Whether --help or -h comes before any "--".
bool WantsHelp(const std::vector<std::string>& args);

// The part of the usage page `page` on `command`: its synopsis line, the
// line after a line feed that starts "launcher-maker COMMAND " (the page
// must hold one), and the indented or empty lines after it, without the
// empty ones at the end.
std::string_view CommandHelp(std::string_view page, std::string_view command);

}  // namespace kiln::maker

#endif  // KILN_MAKER_OPTIONS_H_
