// launcher-maker: writes launcher copies (the plain launcher followed by
// launch data) and shows the launch data of existing copies. The same source
// is built for Linux and for Windows.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "maker/display_text.h"
#include "maker/files.h"
#include "maker/launch_data_block.h"
#include "maker/launch_data_check.h"

#ifndef KILN_VERSION
#error "KILN_VERSION must name the project's version"
#endif

namespace kiln::maker {
namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    R"(Usage:
  launcher-maker write --launcher FILE --output FILE [--entries FILE]...
                       [KEY=VALUE]...
  launcher-maker show FILE
  launcher-maker --help | --version

write   Writes a launcher copy to the --output FILE: the plain launcher of
        --launcher FILE followed by launch data made of the KEY=VALUE entries,
        in the order given. --entries FILE reads further entries from a UTF-8
        text file, one a line. Entries that the launcher could not read, or a
        key missing that every launcher or the entries' binary_type needs,
        are refused and nothing is written. The copy is written to a new file
        beside FILE and then renamed to it, so FILE is never half-written.
show    Prints the launch data of a copy, one KEY=VALUE a line. A key or value
        that would not read unambiguously on one line is shown between double
        quotes with \\, \", \n, \r, \t and \xHH escapes.

Options of write:
  -l, --launcher FILE   the plain launcher.exe
  -o, --output FILE     the copy to write (replaced when it exists)
  -f, --entries FILE    entries from a file; may be given more than once
  --                    every argument after it is an entry

Exit status: 0 success, 1 entries refused or a file failed, 2 bad usage.
)";

void Print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

void Report(std::string_view message) {
  Print(stderr, "launcher-maker: ");
  Print(stderr, message);
  Print(stderr, "\n");
}

int UsageError(std::string_view message) {
  Report(message);
  Print(stderr, "Try 'launcher-maker --help'.\n");
  return kExitUsage;
}

struct WriteCommand {
  std::string launcher;
  std::string output;
  // In the order given; each is an entry or the name of an entries file.
  struct Source {
    bool is_file;
    std::string text;
    std::string origin;
  };
  std::vector<Source> sources;
};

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

// Parses the arguments after "write"; a usage error returns false with
// `error` set. An option's value is the next argument, or follows "=" in the
// long form.
bool ParseWrite(const std::vector<std::string>& args, WriteCommand* command,
                std::string* error) {
  bool only_entries = false;
  for (size_t i = 1; i < args.size(); ++i) {
    // args[0] is the command, itself the first argument.
    const std::string origin = "argument " + std::to_string(i + 1);
    const std::string& arg = args[i];
    if (only_entries || !arg.starts_with("-")) {
      command->sources.push_back({false, arg, origin});
      continue;
    }
    if (arg == "--") {
      only_entries = true;
      continue;
    }
    const size_t equal_sign = arg.starts_with("--") ? arg.find('=') : arg.npos;
    const std::string given = arg.substr(0, equal_sign);
    const OptionName* option = nullptr;
    for (const OptionName* known :
         {&kLauncherOption, &kOutputOption, &kEntriesOption}) {
      if (known->Is(given)) option = known;
    }
    if (option == nullptr) {
      *error = "unknown option " + arg;
      return false;
    }
    std::string value;
    if (equal_sign != arg.npos) {
      value = arg.substr(equal_sign + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    }
    if (value.empty()) {
      *error = given + " needs a value";
      return false;
    }
    if (option == &kEntriesOption) {
      command->sources.push_back({true, value, origin});
      continue;
    }
    std::string& field =
        option == &kLauncherOption ? command->launcher : command->output;
    if (!field.empty()) {
      *error = std::string(option->name) + " given twice";
      return false;
    }
    field = value;
  }
  if (command->launcher.empty() || command->output.empty()) {
    *error = "write needs --launcher FILE and --output FILE";
    return false;
  }
  return true;
}

// The lines of an entries file as entries; a final line feed ends the last
// line, and a UTF-8 byte order mark in front is not part of the first entry.
void AppendFileEntries(const std::string& name, std::string_view bytes,
                       std::vector<GivenEntry>* entries) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(3);
  for (size_t line = 1; !bytes.empty(); ++line) {
    const size_t end = bytes.find('\n');
    entries->push_back(
        {std::string(bytes.substr(0, end)), name + ":" + std::to_string(line)});
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
}

bool ReadOrReport(const std::string& name, std::string* bytes) {
  std::string error;
  if (ReadWholeFile(name, bytes, &error)) return true;
  Report("cannot read " + name + ": " + error);
  return false;
}

int RunWrite(const WriteCommand& command) {
  std::vector<GivenEntry> given;
  for (const WriteCommand::Source& source : command.sources) {
    if (!source.is_file) {
      given.push_back({source.text, source.origin});
      continue;
    }
    std::string bytes;
    if (!ReadOrReport(source.text, &bytes)) return kExitFailure;
    AppendFileEntries(source.text, bytes, &given);
  }
  const CheckedEntries checked = CheckEntries(given);
  for (const std::string& warning : checked.warnings) Report(warning);
  for (const std::string& refusal : checked.refusals) Report(refusal);
  if (!checked.refusals.empty()) {
    Report("refused: nothing written to " + command.output);
    return kExitFailure;
  }
  std::string copy;
  if (!ReadOrReport(command.launcher, &copy)) return kExitFailure;
  const Tail tail = FindLaunchData(copy);
  if (tail.kind == Tail::Kind::kBlock) {
    Report(command.launcher + " already holds " +
           std::to_string(tail.block.size()) +
           " bytes of launch data: give the plain launcher, not a copy");
    return kExitFailure;
  }
  if (tail.kind == Tail::Kind::kMalformed) {
    Report(command.launcher +
           " is not a plain launcher, which ends in 8 zero bytes: " +
           tail.problem);
    return kExitFailure;
  }
  copy += EncodeLaunchData(checked.entries);
  std::string error;
  if (!ReplaceFile(command.output, copy, &error)) {
    Report("cannot write " + command.output + ": " + error);
    return kExitFailure;
  }
  return kExitSuccess;
}

int RunShow(const std::string& name) {
  std::string file;
  if (!ReadOrReport(name, &file)) return kExitFailure;
  const Tail tail = FindLaunchData(file);
  if (tail.kind == Tail::Kind::kNoData) {
    Report(name + " has no launch data (" + tail.problem +
           "): it is a plain launcher, not a copy");
    return kExitFailure;
  }
  if (tail.kind == Tail::Kind::kMalformed) {
    Report(name + " has malformed launch data: " + tail.problem);
    return kExitFailure;
  }
  const ParsedBlock parsed = ParseLaunchData(tail.block);
  for (const Entry& entry : parsed.entries) {
    Print(stdout,
          DisplayText(entry.key) + "=" + DisplayText(entry.value) + "\n");
  }
  if (!parsed.problem.empty()) {
    std::fflush(stdout);
    Report(name + " has malformed launch data: " + parsed.problem);
    return kExitFailure;
  }
  return kExitSuccess;
}

bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

int Run(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    Print(stdout, kUsage);
    return kExitSuccess;
  }
  if (args.empty()) return UsageError("no command given");
  if (args[0] == "--version") {
    Print(stdout, "launcher-maker " KILN_VERSION "\n");
    return kExitSuccess;
  }
  if (args[0] == "write") {
    WriteCommand command;
    std::string error;
    if (!ParseWrite(args, &command, &error)) return UsageError(error);
    return RunWrite(command);
  }
  if (args[0] == "show") {
    if (args.size() != 2) return UsageError("show needs exactly one FILE");
    return RunShow(args[1]);
  }
  return UsageError("unknown command " + args[0]);
}

}  // namespace
}  // namespace kiln::maker

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    try {
      const std::u8string text = std::filesystem::path(argv[i]).u8string();
      args.emplace_back(text.begin(), text.end());
    } catch (const std::exception&) {
      return kiln::maker::UsageError("argument " + std::to_string(i) +
                                     " is not valid UTF-16 text");
    }
  }
  return kiln::maker::Run(args);
}
#else
int main(int argc, char** argv) {
  return kiln::maker::Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
