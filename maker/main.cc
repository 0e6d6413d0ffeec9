// launcher-maker: writes launcher copies (the plain launcher followed by
// launch data) and shows the launch data of existing copies. The same source
// is built for Linux and for Windows; the tool's pieces are the maker
// library, this file only takes the arguments and picks the command.
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "maker/commands.h"
#include "maker/console.h"
#include "maker/launcher_sha256.h"
#include "maker/options.h"
#include "maker/source_commit.h"
#include "maker/usage_text.h"

#ifndef KILN_VERSION
#error "KILN_VERSION must name the project's version"
#endif

namespace kiln::maker {
namespace {

// One line each, for scripts: the version, the commit built from, and the
// SHA-256 of the launcher.exe built with the tool, in sha256sum's form, so
// that it checks the launcher.exe beside the tool.
constexpr char kVersionText[] =
    "launcher-maker " KILN_VERSION "\ncommit " KILN_SOURCE_COMMIT
    "\n" KILN_LAUNCHER_SHA256 "  launcher.exe\n";

int UsageError(Console& console, std::string_view message) {
  console.Error(std::string(message) + "\nTry 'launcher-maker --help'.");
  return kExitUsage;
}

int Run(Console& console, const std::vector<std::string>& args) {
  const bool known_command =
      !args.empty() && (args[0] == "write" || args[0] == "show");
  if (WantsHelp(args)) {
    if (known_command) {
      console.Out(std::string(CommandHelp(kUsagePage, args[0])) + "\n");
    } else {
      console.Out(kUsagePage);
    }
    return kExitSuccess;
  }
  if (args.empty()) return UsageError(console, "no command given");
  if (args[0] == "--version") {
    console.Out(kVersionText);
    return kExitSuccess;
  }
  if (args[0] == "write") {
    WriteCommand command;
    std::string error;
    if (!ParseWrite(args, &command, &error)) {
      return UsageError(console, error);
    }
    return RunWrite(console, command, KILN_LAUNCHER_SHA256);
  }
  if (args[0] == "show") {
    ShowCommand command;
    std::string error;
    if (!ParseShow(args, &command, &error)) return UsageError(console, error);
    return RunShow(console, command);
  }
  return UsageError(console, "unknown command " + args[0]);
}

}  // namespace
}  // namespace kiln::maker

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  kiln::maker::Console console(stdout, stderr);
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
  // A closed pipe then fails the write with EPIPE, which the console turns
  // into exit status 1, instead of ending the tool by the signal.
  std::signal(SIGPIPE, SIG_IGN);
  kiln::maker::Console console(stdout, stderr);
  return console.Finish(kiln::maker::Run(
      console, std::vector<std::string>(argv + 1, argv + argc)));
}
#endif
