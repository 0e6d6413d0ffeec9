// launcher-maker: writes launcher copies (the plain launcher followed by
// launch data) and shows the launch data of existing copies. The same source
// is built for Linux and for Windows.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "maker/display_text.h"
#include "maker/files.h"
#include "maker/launch_data_block.h"
#include "maker/launch_data_check.h"
#include "maker/launcher_image.h"
#include "maker/usage_text.h"

#ifndef KILN_VERSION
#error "KILN_VERSION must name the project's version"
#endif

namespace kiln::maker {
namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Each message line starts with the tool's name and the kind of message, so
// that it can be told apart from what another tool writes beside it.
class Console {
 public:
  void Out(std::string_view text) { Write(stdout, text); }
  void Error(std::string_view message) { Line("error: ", message); }
  void Warning(std::string_view message) { Line("warning: ", message); }
  void Note(std::string_view message) { Line("note: ", message); }

  // `exit_code`, or 1 when anything written could not be: stdio may fail
  // only when it flushes, so a run's result waits for that.
  int Finish(int exit_code) {
    FlushOut();
    if (out_failed_) {
      Error(std::string("cannot write to standard output: ") +
            std::strerror(out_failure_ != 0 ? out_failure_ : EIO));
      exit_code = kExitFailure;
    }
    if (std::fflush(stderr) != 0 || std::ferror(stderr)) {
      exit_code = kExitFailure;
    }
    return exit_code;
  }

 private:
  void Write(std::FILE* stream, std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stream) == text.size()) return;
    if (stream == stdout) NoteOutFailure();
  }
  void FlushOut() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) NoteOutFailure();
  }
  void NoteOutFailure() {
    if (!out_failed_) out_failure_ = errno;
    out_failed_ = true;
  }
  void Line(std::string_view kind, std::string_view message) {
    // Standard output first, so that shown entries precede what is said of
    // them when both streams go to one place.
    FlushOut();
    Write(stderr, std::string("launcher-maker: ") + std::string(kind) +
                      std::string(message) + "\n");
  }

  bool out_failed_ = false;
  int out_failure_ = 0;  // errno of the first failed write to stdout
};

int UsageError(Console& console, std::string_view message) {
  console.Error(std::string(message) + "\nTry 'launcher-maker --help'.");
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

// The lines of an entries file as entries. A line ends with a line feed,
// with a carriage return and a line feed, or with the file; a UTF-8 byte
// order mark in front is not part of the first entry.
void AppendFileEntries(const std::string& name, std::string_view bytes,
                       std::vector<GivenEntry>* entries) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(3);
  for (size_t line = 1; !bytes.empty(); ++line) {
    const size_t end = bytes.find('\n');
    std::string_view text = bytes.substr(0, end);
    if (text.ends_with('\r')) text.remove_suffix(1);
    entries->push_back(
        {std::string(text), name + ":" + std::to_string(line), true});
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
}

bool ReadOrReport(Console& console, const std::string& name,
                  std::string* bytes) {
  std::string error;
  if (ReadWholeFile(name, bytes, &error)) return true;
  console.Error("cannot read " + name + ": " + error);
  return false;
}

// The entries of the command line and of the entries files, in their order.
bool GatherEntries(Console& console, const WriteCommand& command,
                   std::vector<GivenEntry>* given) {
  for (const WriteCommand::Source& source : command.sources) {
    if (!source.is_file) {
      given->push_back({source.text, source.origin});
      continue;
    }
    std::string bytes;
    if (!ReadOrReport(console, source.text, &bytes)) return false;
    AppendFileEntries(source.text, bytes, given);
  }
  return true;
}

int RunWrite(Console& console, const WriteCommand& command) {
  std::vector<GivenEntry> given;
  if (!GatherEntries(console, command, &given)) return kExitFailure;
  const CheckedEntries checked = CheckEntries(given);
  for (const std::string& warning : checked.warnings) console.Warning(warning);
  for (const std::string& refusal : checked.refusals) console.Error(refusal);
  if (!checked.refusals.empty()) {
    console.Error("refused: nothing written to " + command.output);
    return kExitFailure;
  }
  std::string copy;
  if (!ReadOrReport(console, command.launcher, &copy)) return kExitFailure;
  if (const std::string what = WhatIsNotAPlainLauncher(copy); !what.empty()) {
    console.Error(command.launcher + " is " + what +
                  "; give the plain launcher.exe");
    return kExitFailure;
  }
  std::string error;
  if (IsSameFile(command.launcher, command.output, &error)) {
    console.Error(command.output + " is the launcher " + command.launcher +
                  " itself; write the copy to another file");
    return kExitFailure;
  }
  if (!error.empty()) {
    console.Error("cannot compare " + command.output +
                  " with the launcher: " + error);
    return kExitFailure;
  }
  copy += EncodeLaunchData(checked.entries, copy.size());
  if (!ReplaceFile(command.output, copy, &error)) {
    console.Error("cannot write " + command.output + ": " + error);
    return kExitFailure;
  }
  return kExitSuccess;
}

// Prints the entries and says what the launcher would refuse in them; 1 when
// it would refuse the copy before starting anything.
int RunShow(Console& console, const std::string& name) {
  std::string file;
  if (!ReadOrReport(console, name, &file)) return kExitFailure;
  const Tail tail = FindLaunchData(file);
  if (tail.is_signed) {
    console.Note(name +
                 " is signed: its launch data lies in front of its "
                 "certificate table");
  }
  if (tail.kind == Tail::Kind::kNoData) {
    const std::string what = WhatIsNotAPlainLauncher(file);
    console.Error(name + " has no launch data (" + tail.problem + "): it is " +
                  (what.empty() ? "a plain launcher, not a copy" : what));
    return kExitFailure;
  }
  if (tail.kind == Tail::Kind::kMalformed) {
    console.Error(name + " has malformed launch data: " + tail.problem);
    return kExitFailure;
  }
  const ParsedBlock parsed = ParseLaunchData(tail.block);
  std::vector<GivenEntry> shown;
  for (const Entry& entry : parsed.entries) {
    console.Out(DisplayText(entry.key) + "=" + DisplayText(entry.value) + "\n");
    shown.push_back({entry.key + "=" + entry.value,
                     "entry " + std::to_string(shown.size() + 1)});
  }
  if (!parsed.problem.empty()) {
    console.Error(name + " has malformed launch data: " + parsed.problem);
    return kExitFailure;
  }
  const CheckedEntries checked = CheckEntries(shown);
  for (const std::string& warning : checked.warnings) {
    console.Warning(name + ": " + warning);
  }
  for (const std::string& refusal : checked.refusals) {
    console.Error(name + ": " + refusal);
  }
  if (!checked.refusals.empty()) {
    console.Error(name + ": the launcher refuses this copy");
    return kExitFailure;
  }
  return kExitSuccess;
}

// The part of the usage page on one command: its synopsis line, which starts
// a line, and the indented lines after it.
std::string_view CommandHelp(std::string_view command) {
  const std::string_view page = kUsagePage;
  const std::string synopsis = "\nlauncher-maker " + std::string(command) + " ";
  const size_t start = page.find(synopsis) + 1;
  size_t end = page.find('\n', start);
  while (end != page.npos && end + 1 < page.size() &&
         (page[end + 1] == ' ' || page[end + 1] == '\n')) {
    end = page.find('\n', end + 1);
  }
  std::string_view help = page.substr(start, end - start);
  while (help.ends_with('\n')) help.remove_suffix(1);
  return help;
}

bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

int Run(Console& console, const std::vector<std::string>& args) {
  const bool known_command =
      !args.empty() && (args[0] == "write" || args[0] == "show");
  if (WantsHelp(args)) {
    if (known_command) {
      console.Out(std::string(CommandHelp(args[0])) + "\n");
    } else {
      console.Out(kUsagePage);
    }
    return kExitSuccess;
  }
  if (args.empty()) return UsageError(console, "no command given");
  if (args[0] == "--version") {
    console.Out("launcher-maker " KILN_VERSION "\n");
    return kExitSuccess;
  }
  if (args[0] == "write") {
    WriteCommand command;
    std::string error;
    if (!ParseWrite(args, &command, &error)) {
      return UsageError(console, error);
    }
    return RunWrite(console, command);
  }
  if (args[0] == "show") {
    if (args.size() != 2) {
      return UsageError(console, "show needs exactly one FILE");
    }
    return RunShow(console, args[1]);
  }
  return UsageError(console, "unknown command " + args[0]);
}

}  // namespace
}  // namespace kiln::maker

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  kiln::maker::Console console;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    try {
      const std::u8string text = std::filesystem::path(argv[i]).u8string();
      args.emplace_back(text.begin(), text.end());
    } catch (const std::exception&) {
      return console.Finish(kiln::maker::UsageError(
          console,
          "argument " + std::to_string(i) + " is not valid UTF-16 text"));
    }
  }
  return console.Finish(kiln::maker::Run(console, args));
}
#else
int main(int argc, char** argv) {
  kiln::maker::Console console;
  return console.Finish(kiln::maker::Run(
      console, std::vector<std::string>(argv + 1, argv + argc)));
}
#endif
