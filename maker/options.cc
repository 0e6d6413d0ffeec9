/*
 * Turns argument lists into WriteCommand and ShowCommand, each in one pass from left to right that
 * stops at the first usage error. Both parsers match against the same option constants and hand
 * what they don't know to UnknownOption, which asks ClosestKnown for a near name. What is missing,
 * the output or the single file, is checked only after the pass, so an unknown option is reported
 * first. The help functions look at the raw arguments and the page text and touch neither command.
 */
#include "maker/options.h"

#include "maker/suggestion.h"

namespace kiln::maker {
namespace {

struct OptionName {
  std::string_view brief;
  std::string_view name;
  bool Is(std::string_view given) const {
    return given == brief || given == name;
  }
};
constexpr OptionName kLauncherOption = {"-l", "--launcher"};
constexpr OptionName kOutputOption = {"-o", "--output"};
constexpr OptionName kEntriesOption = {"-f", "--entries"};
// There is no short form, so the long name fills both places and Is needs no special case.
constexpr OptionName kEntriesJsonOption = {"--entries-json", "--entries-json"};
// Takes no value.
constexpr OptionName kStrictOption = {"-Werror", "--strict"};

// The long names, for "did you mean".
constexpr std::string_view kLongNames[] = {
    kLauncherOption.name,
    kOutputOption.name,
    kEntriesOption.name,
    kEntriesJsonOption.name,
    kStrictOption.name,
    "--json",
    "--help",
};

std::string UnknownOption(std::string_view given) {
  std::string error = "unknown option " + std::string(given);
  // The value must not count as edits: "--Output=O" is compared as "--Output". Without "=", find
  // gives npos and the whole argument is taken.
  const std::string_view name = given.substr(0, given.find('='));
  if (const std::string_view closest = ClosestKnown(name, kLongNames);
      name.starts_with("--") && !closest.empty()) {
    error += "; did you mean " + std::string(closest) + "?";
  }
  return error;
}

}  // namespace

bool ParseWrite(const std::vector<std::string>& args, WriteCommand* command,
                std::string* error) {
  using Source = WriteCommand::Source;
  bool only_entries = false;
  for (size_t i = 1; i < args.size(); ++i) {
    // args[0] is the command, itself the first argument.
    const std::string origin = "argument " + std::to_string(i + 1);
    const std::string& arg = args[i];
    if (only_entries || !arg.starts_with("-")) {
      command->sources.push_back({Source::Kind::kEntry, arg, origin});
      continue;
    }
    if (arg == "--") {
      only_entries = true;
      continue;
    }
    // Only the long form is split, and at its first "=": "--launcher=L=1" gives the value "L=1",
    // while "-x=1" stays whole.
    const size_t equal_sign = arg.starts_with("--") ? arg.find('=') : arg.npos;
    const std::string given = arg.substr(0, equal_sign);
    const OptionName* option = nullptr;
    for (const OptionName* known : {&kLauncherOption, &kOutputOption,
                                    &kEntriesOption, &kEntriesJsonOption}) {
      if (known->Is(given)) option = known;
    }
    // Compared with the whole argument, not with `given`, so "--strict=1" falls through to the
    // unknown options.
    if (option == nullptr && kStrictOption.Is(arg)) {
      command->strict = true;
      continue;
    }
    if (option == nullptr) {
      *error = UnknownOption(arg);
      return false;
    }
    std::string value;
    if (equal_sign != arg.npos) {
      value = arg.substr(equal_sign + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, and skipping it keeps the loop from
      // parsing it again: "-l -o -o O" sets the launcher to "-o" and the output to "O".
      value = args[++i];
    }
    // Also reached when no argument is left. Refusing empty values lets an empty field below mean
    // "not given yet".
    if (value.empty()) {
      *error = given + " needs a value";
      return false;
    }
    if (option == &kEntriesOption || option == &kEntriesJsonOption) {
      command->sources.push_back({option == &kEntriesOption
                                      ? Source::Kind::kEntriesFile
                                      : Source::Kind::kJsonFile,
                                  value, origin});
      continue;
    }
    std::string& field =
        option == &kLauncherOption ? command->launcher : command->output;
    // This needs a command whose launcher and output start out empty.
    if (!field.empty()) {
      *error = std::string(option->name) + " given twice";
      return false;
    }
    field = value;
  }
  if (command->output.empty()) {
    *error = "write needs --output FILE";
    return false;
  }
  return true;
}

bool ParseShow(const std::vector<std::string>& args, ShowCommand* command,
               std::string* error) {
  std::vector<std::string> files;
  bool only_files = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is a file here, while ParseWrite reports it as an unknown option.
    if (only_files || !arg.starts_with("-") || arg == "-") {
      files.push_back(arg);
    } else if (arg == "--") {
      only_files = true;
    } else if (arg == "--json") {
      command->json = true;
    } else if (kStrictOption.Is(arg)) {
      command->strict = true;
    } else {
      *error = UnknownOption(arg);
      return false;
    }
  }
  if (files.size() != 1) {
    *error = "show needs exactly one FILE";
    return false;
  }
  command->file = files[0];
  return true;
}

bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

std::string_view CommandHelp(std::string_view page, std::string_view command) {
  const std::string synopsis = "\nlauncher-maker " + std::string(command) + " ";
  // The leading line feed ties the match to the start of a line, and the added 1 steps past it.
  const size_t start = page.find(synopsis) + 1;
  size_t end = page.find('\n', start);
  while (end != page.npos && end + 1 < page.size() &&
         (page[end + 1] == ' ' || page[end + 1] == '\n')) {
    end = page.find('\n', end + 1);
  }
  // When the last line has no line feed, `end` is npos and substr stops at the end of the page.
  // The result points into `page`, which must outlive it.
  std::string_view help = page.substr(start, end - start);
  while (help.ends_with('\n')) help.remove_suffix(1);
  return help;
}

}  // namespace kiln::maker
