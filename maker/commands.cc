/*
 * Runs the tool's write and show commands. Writing gathers entries from the command line and from
 * files, checks them, loads the launcher, takes its signature off if it has one, and appends the
 * encoded entries; the output is written last, after the checks have passed, so a refusal leaves
 * it as it was. Showing goes the other way: it finds the data block in a file, parses it and puts
 * the entries through the same CheckEntries, collecting the findings in a Judgement. The text
 * form, the JSON form and the exit code are all drawn from that one Judgement.
 */
#include "maker/commands.h"

#include <string>
#include <vector>

#include "maker/display_text.h"
#include "maker/entries_file.h"
#include "maker/files.h"
#include "maker/json_text.h"
#include "maker/launch_data_block.h"
#include "maker/launch_data_check.h"
#include "maker/launcher_image.h"

namespace kiln::maker {
namespace {

// As a file name: standard input or standard output.
constexpr std::string_view kStandardStream = "-";

// Reads the file `name`, or standard input for "-".
bool ReadOrReport(Console& console, const std::string& name,
                  std::string* bytes) {
  std::string error;
  if (name == kStandardStream ? ReadStandardInput(bytes, &error)
                              : ReadWholeFile(name, bytes, &error)) {
    return true;
  }
  console.Error("cannot read " +
                (name == kStandardStream ? "standard input" : name) + ": " +
                error);
  return false;
}

// The launcher that the copy is made of: the one given, or else the
// launcher.exe shipped beside the tool. Empty, said why, when there is none.
std::string LauncherToCopy(Console& console, const WriteCommand& command) {
  // A launcher given as "-" comes back as it is, and ReadOrReport then takes the image from
  // standard input.
  if (!command.launcher.empty()) return command.launcher;
  const std::string beside = FileBesideThisProgram("launcher.exe");
  if (beside.empty()) {
    console.Error(
        "no --launcher given, and the folder of launcher-maker itself, "
        "where launcher.exe is taken from then, cannot be found; give "
        "--launcher FILE");
  }
  return beside;
}

// Whether `output` can take the copy; says why not.
bool CheckOutput(Console& console, const WriteCommand& command,
                 const std::string& launcher) {
  // Standard output has no path that could be compared with the launcher or be something other
  // than a file, so neither check applies.
  if (command.output == kStandardStream) return true;
  if (const std::string what = WhatIsNotARegularFile(command.output);
      !what.empty()) {
    console.Error(command.output + " is " + what +
                  ", not a regular file: it is left as it is; write the "
                  "copy to a file, or to standard output with -o -");
    return false;
  }
  std::string error;
  // Writing over the launcher would destroy the image that later copies are made from. False alone
  // does not settle it: it also comes back when the comparison failed, which only `error` tells,
  // hence the test after this one.
  if (IsSameFile(launcher, command.output, &error)) {
    console.Error(command.output + " is the launcher " + launcher +
                  " itself; write the copy to another file");
    return false;
  }
  if (!error.empty()) {
    console.Error("cannot compare " + command.output +
                  " with the launcher: " + error);
    return false;
  }
  return true;
}

// The entries of the command line and of the entries files, in their order.
bool GatherEntries(Console& console, const WriteCommand& command,
                   std::vector<GivenEntry>* given) {
  using Kind = WriteCommand::Source::Kind;
  for (const WriteCommand::Source& source : command.sources) {
    // For this kind `text` is the entry itself; otherwise it names the file to read.
    if (source.kind == Kind::kEntry) {
      given->push_back({source.text, source.origin});
      continue;
    }
    std::string bytes;
    if (!ReadOrReport(console, source.text, &bytes)) return false;
    if (source.kind == Kind::kEntriesFile) {
      // The message already names the file, so it is printed without a prefix. Entries appended
      // before a failure stay in `given`, which RunWrite then drops.
      const std::string problem = AppendFileEntries(source.text, bytes, given);
      if (problem.empty()) continue;
      console.Error(problem);
      return false;
    }
    std::vector<Entry> entries;
    std::string error;
    if (!ReadJsonEntries(bytes, &entries, &error)) {
      console.Error(source.text +
                    " holds no entries as show --json gives "
                    "them: " +
                    error);
      return false;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      // Joined back to text so that JSON entries pass through the same check as typed ones: key a
      // with value 1 becomes "a=1". The count starts at one, so the third entry of x.json gets the
      // origin "x.json entry 3".
      given->push_back({entries[i].key + "=" + entries[i].value,
                        source.text + " entry " + std::to_string(i + 1)});
    }
  }
  return true;
}

}  // namespace

int RunWrite(Console& console, const WriteCommand& command,
             std::string_view launcher_sha256) {
  std::vector<GivenEntry> given;
  if (!GatherEntries(console, command, &given)) return kExitFailure;
  const CheckedEntries checked = CheckEntries(given);
  // All warnings and refusals are said before the run gives up, so one run shows the whole list.
  // Under --strict the warnings are errors, because they alone are enough to stop the write below.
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
    // The suffix appears only when no entry was refused, so that warnings under --strict are the
    // sole cause.
    console.Error("refused: nothing written to " + command.output +
                  (checked.refusals.empty() ? " (--strict)" : ""));
    return kExitFailure;
  }
  const std::string launcher = LauncherToCopy(console, command);
  if (launcher.empty()) return kExitFailure;
  std::string copy;
  if (!ReadOrReport(console, launcher, &copy)) {
    // The path in the error was not typed by the user in this case, so the note tells where it
    // came from.
    if (command.launcher.empty()) {
      console.Note(
          "no --launcher given: the launcher.exe in the folder of "
          "launcher-maker is taken");
    }
    return kExitFailure;
  }
  // A copy is refused as a copy, signed or not.
  const bool is_copy = FindLaunchData(copy).kind == Tail::Kind::kBlock;
  // RemoveSignature is given `copy` itself to change, so the search for launch data has to come
  // first, on the bytes as read. For a file that is already a copy the signature is left alone,
  // and the plain launcher check below gives the refusal.
  const Unsigning unsigning =
      is_copy ? Unsigning() : RemoveSignature(launcher_sha256, &copy);
  if (!unsigning.problem.empty()) {
    console.Error(launcher + " is signed, but its unsigned image " +
                  "cannot be recovered exactly (" + unsigning.problem +
                  "): give the unsigned launcher.exe, and sign the copies "
                  "after they are made");
    return kExitFailure;
  }
  // Looks at the bytes left once the signature is gone, which are the ones that the launch data
  // will follow.
  if (const std::string what = WhatIsNotAPlainLauncher(copy); !what.empty()) {
    console.Error(launcher + " is " + what + "; give the plain launcher.exe");
    return kExitFailure;
  }
  if (!CheckOutput(console, command, launcher)) return kExitFailure;
  // Said only now, when no check is left that could refuse the copy.
  if (unsigning.was_signed) {
    console.Note(launcher +
                 " is signed: the copy is made from its unsigned image; sign "
                 "the copies after they are made, since a signature does not "
                 "cover launch data appended after it");
  }
  // The size passed is that of the image before anything is appended, which is the offset where
  // the block will begin: 5000 for an image of 5000 bytes.
  copy += EncodeLaunchData(checked.entries, copy.size());
  if (command.output == kStandardStream) {
    // Has to precede Out: in text mode the Windows C runtime turns a line feed byte into a
    // carriage return and a line feed, which would corrupt the image.
    SetStandardOutputToBinary();
    // Out returns nothing; the console remembers a failed write, and Console::Finish then turns
    // this success into a failure.
    console.Out(copy);
    return kExitSuccess;
  }
  std::string error;
  if (!ReplaceFile(command.output, copy, &error)) {
    console.Error("cannot write " + command.output + ": " + error);
    return kExitFailure;
  }
  return kExitSuccess;
}

namespace {

// What show finds in a file: the messages are whole, file name first.
struct Judgement {
  bool is_signed = false;
  std::vector<Entry> entries;  // as far as they could be read
  // One is enough to fail show and to make "starts" false in the JSON.
  std::vector<std::string> problems;
  // These fail show only under --strict.
  std::vector<std::string> warnings;
};

// Collects the findings without printing them. Absent or malformed data ends the judgement early;
// entries reach CheckEntries only when the block was parsed without a problem.
Judgement Judge(const std::string& name, std::string_view file) {
  Judgement judgement;
  const Tail tail = FindLaunchData(file);
  judgement.is_signed = tail.is_signed;
  if (tail.kind == Tail::Kind::kNoData) {
    // A plain launcher is a problem here too, as show expects a copy; an empty `what` is how it is
    // recognised.
    const std::string what = WhatIsNotAPlainLauncher(file);
    judgement.problems.push_back(
        name + " has no launch data (" + tail.problem + "): it is " +
        (what.empty() ? "a plain launcher, not a copy" : what));
    return judgement;
  }
  if (tail.kind == Tail::Kind::kMalformed) {
    judgement.problems.push_back(name +
                                 " has malformed launch data: " + tail.problem);
    return judgement;
  }
  ParsedBlock parsed = ParseLaunchData(tail.block);
  // Moved out before the problem is looked at, so that entries read ahead of a malformed spot are
  // still shown.
  judgement.entries = std::move(parsed.entries);
  if (!parsed.problem.empty()) {
    judgement.problems.push_back(
        name + " has malformed launch data: " + parsed.problem);
    return judgement;
  }
  std::vector<GivenEntry> shown;
  for (const Entry& entry : judgement.entries) {
    // `shown` has not grown yet when its size is read, so the first entry is named "entry 1".
    shown.push_back({entry.key + "=" + entry.value,
                     "entry " + std::to_string(shown.size() + 1)});
  }
  const CheckedEntries checked = CheckEntries(shown);
  for (const std::string& warning : checked.warnings) {
    judgement.warnings.push_back(name + ": " + warning);
  }
  for (const std::string& refusal : checked.refusals) {
    judgement.problems.push_back(name + ": " + refusal);
  }
  if (!checked.refusals.empty()) {
    judgement.problems.push_back(name + ": the launcher refuses this copy");
  }
  return judgement;
}

// A list longer than its opening bracket already holds a text, so a comma is due: a and b give
// ["a", "b"], and no texts give [].
std::string JsonList(const std::vector<std::string>& texts) {
  std::string list = "[";
  for (const std::string& text : texts) {
    list += (list.size() > 1 ? ", " : "") + JsonString(text);
  }
  return list + "]";
}

// The stable form of show --json: members in this order, one entry a line.
std::string JudgementAsJson(const std::string& name,
                            const Judgement& judgement) {
  std::string json =
      "{\n  \"file\": " + JsonString(name) +
      ",\n  \"signed\": " + (judgement.is_signed ? "true" : "false") +
      ",\n  \"entries\": [";
  for (size_t i = 0; i < judgement.entries.size(); ++i) {
    // The separator goes in front of an entry, so no comma trails the last one; without entries
    // the bracket closes at once as [].
    json += (i == 0 ? "\n    " : ",\n    ") + JsonEntry(judgement.entries[i]);
  }
  json += judgement.entries.empty() ? "]" : "\n  ]";
  json += ",\n  \"starts\": ";
  // Follows the problems alone: a warning leaves it true even when --strict makes the exit code a
  // failure.
  json += judgement.problems.empty() ? "true" : "false";
  json += ",\n  \"problems\": " + JsonList(judgement.problems) +
          ",\n  \"warnings\": " + JsonList(judgement.warnings) + "\n}\n";
  return json;
}

void ShowAsText(Console& console, const std::string& name,
                const Judgement& judgement, bool strict) {
  if (judgement.is_signed) {
    console.Note(name +
                 " is signed: its launch data lies in front of its "
                 "certificate table");
  }
  for (const Entry& entry : judgement.entries) {
    // Key and value are escaped separately, so a value with a line feed still takes one line,
    // quoted and with \n in its place.
    console.Out(DisplayText(entry.key) + "=" + DisplayText(entry.value) + "\n");
  }
  for (const std::string& warning : judgement.warnings) {
    if (strict) {
      console.Error(warning);
    } else {
      console.Warning(warning);
    }
  }
  for (const std::string& problem : judgement.problems) {
    console.Error(problem);
  }
  // Without problems only the warnings explain the failing exit code, so the reason is spelled
  // out; otherwise the errors above already do that.
  if (strict && judgement.problems.empty() && !judgement.warnings.empty()) {
    console.Error(name + ": a warning fails the copy under --strict");
  }
}

}  // namespace

int RunShow(Console& console, const ShowCommand& command) {
  std::string file;
  if (!ReadOrReport(console, command.file, &file)) return kExitFailure;
  const Judgement judgement = Judge(command.file, file);
  if (command.json) {
    console.Out(JudgementAsJson(command.file, judgement));
  } else {
    ShowAsText(console, command.file, judgement, command.strict);
  }
  // Worked out after either form has been printed, so text and JSON give the same exit code; the
  // JSON itself does not reflect --strict.
  const bool failed = !judgement.problems.empty() ||
                      (command.strict && !judgement.warnings.empty());
  return failed ? kExitFailure : kExitSuccess;
}

}  // namespace kiln::maker
