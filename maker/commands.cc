#include "maker/commands.h"

#include <string>
#include <vector>

#include "maker/display_text.h"
#include "maker/entries_file.h"
#include "maker/files.h"
#include "maker/launch_data_block.h"
#include "maker/launch_data_check.h"
#include "maker/launcher_image.h"

namespace kiln::maker {
namespace {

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

}  // namespace

int RunWrite(Console& console, const WriteCommand& command) {
  std::vector<GivenEntry> given;
  if (!GatherEntries(console, command, &given)) return kExitFailure;
  const CheckedEntries checked = CheckEntries(given);
  for (const std::string& warning : checked.warnings) {
    if (command.strict) {
      console.Error(warning);
    } else {
      console.Warning(warning);
    }
  }
  for (const std::string& refusal : checked.refusals) console.Error(refusal);
  if (!checked.refusals.empty() ||
      (command.strict && !checked.warnings.empty())) {
    console.Error("refused: nothing written to " + command.output +
                  (checked.refusals.empty() ? " (--strict)" : ""));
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

}  // namespace kiln::maker
