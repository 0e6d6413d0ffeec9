/*
 * Turns the user's KEY=VALUE texts into the entries of a launcher copy, and gathers refusals and
 * warnings instead of stopping at the first fault. Constant tables say which keys each launcher
 * needs, which ones a single binary type reads, and which values deserve a closer look.
 * CheckEntries feeds the texts one by one to a Checker, which splits each, drops a repeated key
 * and judges key and value on their own. Missing keys and keys of another type cannot be told
 * before the last text is in, so Finish looks for them at the end, and their messages follow those
 * about single entries.
 */
#include "maker/launch_data_check.h"

#include <algorithm>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "core/ascii.h"
#include "core/launch_data_reader.h"
#include "core/program_search.h"
#include "core/utf8.h"
#include "maker/display_text.h"
#include "maker/suggestion.h"

namespace kiln::maker {
namespace {

// A key with the words that a missing-key refusal puts in parentheses behind it. Both are views of
// string literals in the tables below, so nothing here owns memory.
struct KeyRule {
  std::string_view key;
  std::string_view meaning;
};

// Read by the launcher base on every run, whatever the binary type.
constexpr KeyRule kEveryLauncher[] = {
    {"binary_type", "the kind of program: Java, Bash or Python"},
    {"workspace_name", "the name of the main workspace"},
    {"symlink_runfiles_enabled",
     "\"1\" to always hand the program the runfiles directory"},
};

// Read on every ordinary run of that type. Java's start class and class path
// are skipped only under launcher options given at run time (--print_javabin,
// --singlejar), which a copy cannot count on.
constexpr KeyRule kBashKeys[] = {
    {"bash_bin_path", "the Bash interpreter"},
    {"bash_file_rlocationpath", "the main script, as a runfiles path"},
};
// python_bin_path stands alone because CheckBinaryType asks for use_zip_file just when
// python_file_short_path has no value; neither of those two is needed in every set.
constexpr KeyRule kPythonKeys[] = {
    {"python_bin_path", "the Python interpreter"},
};
// RequireKey looks for the key and not at its value, so "classpath=" passes while a set without
// classpath is refused. Missing keys are reported in the order of this table.
constexpr KeyRule kJavaKeys[] = {
    {"java_bin_path", "the Java binary"},
    {"java_start_class", "the main class"},
    {"classpath", "class path entries separated by \";\", may be empty"},
    {"jvm_flags", "JVM flags separated by tabs, may be empty"},
};

// Read only on some paths of that type, so never missing.
constexpr std::string_view kJavaOptional[] = {"jacoco_main_class"};
// use_zip_file stands here although it is sometimes required, so that KnownKeys and
// BinaryType::Reads find it.
constexpr std::string_view kPythonOptional[] = {"python_file_short_path",
                                                "use_zip_file"};

// What one value of binary_type asks for: the keys it cannot do without, and those it may read. A
// key belongs under one type only, because OnlyTypeReading stops at the first type that has it.
struct BinaryType {
  std::string_view name;
  std::span<const KeyRule> keys;
  std::span<const std::string_view> optional_keys;
  // False for the keys in kEveryLauncher too, as they belong to no single type.
  bool Reads(std::string_view key) const {
    return std::ranges::any_of(
               keys, [key](const KeyRule& rule) { return rule.key == key; }) ||
           std::ranges::find(optional_keys, key) != optional_keys.end();
  }
};
// The functions below hand out pointers to these elements and compare them by address, so a type
// must not be copied on its way to them.
constexpr BinaryType kBinaryTypes[] = {
    {"Java", kJavaKeys, kJavaOptional},
    {"Bash", kBashKeys, {}},
    {"Python", kPythonKeys, kPythonOptional},
};

// A rule of its own, because kPythonOptional holds bare names and the refusal also needs the
// meaning.
constexpr KeyRule kUseZipFile = {
    "use_zip_file", "\"1\" when the program is a zip file beside the launcher"};

// Keys that name the program the launcher starts.
constexpr std::string_view kInterpreterKeys[] = {
    "bash_bin_path", "python_bin_path", "java_bin_path"};

// Keys whose value the launcher takes as on when it is exactly "1", and as
// off otherwise.
constexpr std::string_view kFlagKeys[] = {"symlink_runfiles_enabled",
                                          "use_zip_file"};

// Every key that some launcher reads, for "did you mean".
std::vector<std::string_view> KnownKeys() {
  // No key comes up twice, as the tables do not overlap. The views point at literals, so they stay
  // valid after the vector is gone.
  std::vector<std::string_view> keys;
  for (const KeyRule& rule : kEveryLauncher) keys.push_back(rule.key);
  for (const BinaryType& type : kBinaryTypes) {
    for (const KeyRule& rule : type.keys) keys.push_back(rule.key);
    keys.insert(keys.end(), type.optional_keys.begin(),
                type.optional_keys.end());
  }
  return keys;
}

bool IsKnownKey(std::string_view key) {
  const std::vector<std::string_view> keys = KnownKeys();
  return std::ranges::find(keys, key) != keys.end();
}

// The type whose launcher reads `key`, when only one type's does.
const BinaryType* OnlyTypeReading(std::string_view key) {
  // Takes the first match in table order. nullptr means that the key is unknown or that it stands
  // in kEveryLauncher.
  for (const BinaryType& type : kBinaryTypes) {
    if (type.Reads(key)) return &type;
  }
  return nullptr;
}

const BinaryType* FindBinaryType(std::string_view name) {
  // An exact comparison, letter case and white space included; UnknownTypeHint explains the near
  // misses.
  for (const BinaryType& type : kBinaryTypes) {
    if (type.name == name) return &type;
  }
  return nullptr;
}

std::string_view TrimWhiteSpace(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\r\n";
  const size_t first = text.find_first_not_of(kWhiteSpace);
  // For text of white space alone `first` is npos, and substr would throw std::out_of_range for
  // such a start.
  if (first == std::string_view::npos) return {};
  // For "\tJava" `first` is 1 and the last kept index is 4, so 4 - 1 + 1 = 4 characters remain.
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// Why a value that is no binary type looks like one, or empty.
std::string UnknownTypeHint(std::string_view value) {
  const std::string_view trimmed = TrimWhiteSpace(value);
  if (trimmed != value && FindBinaryType(trimmed) != nullptr) {
    // `value` holds a type name here, so it is not empty and back() is defined. Just the last
    // character picks the message: "Bash \r" is told about its carriage return, while "\tJava"
    // gets the general text.
    if (value.back() == '\r') {
      return "it ends with a carriage return, which the launcher does not "
             "strip";
    }
    if (value.back() == ' ') {
      return "it ends with a blank, which the launcher does not strip";
    }
    return "the launcher does not strip the white space around it";
  }
  // The whole value is compared, so "bash ", wrong in case and in white space, gets no hint at
  // all.
  for (const BinaryType& type : kBinaryTypes) {
    if (core::AsciiEqualIgnoringCase(value, type.name)) {
      return "letter case counts: did you mean " + std::string(type.name) + "?";
    }
  }
  return {};
}

// Checks one set: call Add for each text in the given order, then Finish once. After each Add,
// origins_ and result_.entries hold the same keys, each once; the later lookups rely on that.
class Checker {
 public:
  void Add(const GivenEntry& given);
  CheckedEntries Finish() &&;

 private:
  bool Split(const std::string& text, const std::string& where, Entry* entry);
  void JudgeKey(const std::string& where, const Entry& entry);
  void JudgeValue(const std::string& where, const Entry& entry);
  void JudgeMeaning(const std::string& subject, const Entry& entry);
  void CheckBinaryType();
  void WarnOfKeysOtherTypesRead(const BinaryType& type);
  void RequireKey(const KeyRule& rule, std::string_view who,
                  std::string_view hint = {});
  std::string MisspeltHint(std::string_view key) const;
  // Asks what was given, not what was found good: a key with a refused value is present, and is
  // not reported as missing as well.
  bool Has(std::string_view key) const { return origins_.contains(key); }
  std::string Value(std::string_view key) const;

  CheckedEntries result_;
  // std::less<> lets a string_view be looked up without building a string first.
  std::map<std::string, std::string, std::less<>> origins_;  // key: where
  // A known key: where an unknown key close to it was given.
  std::map<std::string, std::string, std::less<>> misspelt_;
};

// A text that cannot be split and a repeated key are dropped. An entry refused for its value stays
// in the result, so that the checks on the whole set still see its key.
void Checker::Add(const GivenEntry& given) {
  const std::string where = given.origin + " " + QuotedExcerpt(given.text);
  Entry entry;
  if (!Split(given.text, where, &entry)) return;
  // The first entry of a key wins; a later one is not judged, and the refusal quotes the origin of
  // the first.
  if (const auto first = origins_.find(entry.key); first != origins_.end()) {
    result_.refusals.push_back(where + ": the key " + QuotedExcerpt(entry.key) +
                               " is given twice (first at " + first->second +
                               ")");
    return;
  }
  origins_.emplace(entry.key, where);
  JudgeKey(where, entry);
  // A carriage return in a line from a file is refused in the else branch, and JudgeValue is
  // passed over, since its warning would say that the launcher keeps the byte.
  if (!given.from_file || !entry.value.ends_with('\r')) {
    JudgeValue(where, entry);
  } else {
    // A CR before the line feed is the line end; one more is a stray.
    result_.refusals.push_back(
        where + ": the value of " + QuotedExcerpt(entry.key) +
        " ends with a carriage return, which a line of an entries file "
        "cannot give: give it on the command line");
  }
  // Comes last because the move empties `entry`, which the judging above still reads.
  result_.entries.push_back(std::move(entry));
}

// Splits as the launcher will, so that what is checked is what it reads.
bool Checker::Split(const std::string& text, const std::string& where,
                    Entry* entry) {
  // Has to come ahead of the reader, which would take the NUL for the end of the entry and leave
  // the rest unchecked.
  if (text.find('\0') != std::string::npos) {
    result_.refusals.push_back(
        where + ": holds a NUL byte, which would end the entry there");
    return false;
  }
  // The first "=" ends the key, so "bash_bin_path=C:/b=c.exe" gives the value "C:/b=c.exe".
  core::LaunchDataReader reader(text);
  core::LaunchDataEntry split;
  switch (reader.Next(&split)) {
    case core::LaunchDataReader::Result::kEntry:
      entry->key = split.key;
      entry->value = split.value;
      return true;
    case core::LaunchDataReader::Result::kEmptyKey:
      result_.refusals.push_back(where + ": the key before \"=\" is empty");
      return false;
    case core::LaunchDataReader::Result::kNoEqualSign:
    case core::LaunchDataReader::Result::kEnd:  // an empty text
      result_.refusals.push_back(where + ": no \"=\"; an entry is KEY=VALUE");
      return false;
  }
  return false;
}

void Checker::JudgeKey(const std::string& where, const Entry& entry) {
  if (IsKnownKey(entry.key)) return;
  std::string warning = where + ": the launcher reads no key " +
                        QuotedExcerpt(entry.key) + " and ignores it";
  const std::vector<std::string_view> known = KnownKeys();
  if (const std::string_view closest = ClosestKnown(entry.key, known);
      !closest.empty()) {
    warning += "; did you mean " + QuotedText(closest) + "?";
    // Remembered for RequireKey, which names this entry if the known key turns out to be missing.
    // emplace keeps the first origin when two given keys are close to the same known one.
    misspelt_.emplace(closest, where);
  }
  result_.warnings.push_back(std::move(warning));
}

void Checker::JudgeValue(const std::string& where, const Entry& entry) {
  const std::string subject =
      where + ": the value of " + QuotedExcerpt(entry.key);
  const bool known = IsKnownKey(entry.key);
  // Must stay ahead of the return below: an empty flag is neither 0 nor 1 and is warned about
  // here.
  if (core::IsValidUtf8(entry.value)) JudgeMeaning(subject, entry);
  // CheckBinaryType refuses an inexact binary_type with a hint of its own, so a warning here would
  // say it twice. An empty value has no last character for back().
  if (entry.key == "binary_type" || entry.value.empty()) return;
  if (entry.value.back() == '\r') {
    result_.warnings.push_back(
        subject +
        " ends with a carriage return, which the launcher keeps as part of "
        "the value");
  } else if (entry.value.back() == ' ') {
    result_.warnings.push_back(
        subject +
        " ends with a blank, which the launcher keeps as part of "
        "the value");
  }
  if (core::IsValidUtf8(entry.value)) return;
  if (known) {
    // A path, flag or name with U+FFFD in it would start the wrong program,
    // or fail to start one, instead of saying why.
    result_.refusals.push_back(subject +
                               " is not valid UTF-8, which the launcher "
                               "reads as text");
  } else {
    result_.warnings.push_back(subject +
                               " is not valid UTF-8; the launcher replaces the "
                               "bad bytes with U+FFFD");
  }
}

// The first piece of `list`, split at `separator`, for which `doubtful`
// holds; empty when none does.
template <typename Doubt>
std::string_view FirstDoubtfulPiece(std::string_view list, char separator,
                                    Doubt doubtful) {
  // With <= the empty piece behind a trailing separator is visited too. For "a;b" the pieces start
  // at 0 and 2; then `start` is 4, past the size of 3. As an empty result means "none", `doubtful`
  // must not hold for an empty piece, and neither caller's does.
  for (size_t start = 0; start <= list.size();) {
    const size_t end = std::min(list.find(separator, start), list.size());
    const std::string_view piece = list.substr(start, end - start);
    if (doubtful(piece)) return piece;
    start = end + 1;
  }
  return {};
}

// Values that the launcher reads otherwise than they look: flags other than
// 0 and 1, and lists split at another separator than the launcher's; and an
// interpreter that it refuses to start.
void Checker::JudgeMeaning(const std::string& subject, const Entry& entry) {
  // A key matches at most one of these branches. This one refuses, the others just warn.
  if (std::ranges::find(kInterpreterKeys, entry.key) !=
          std::end(kInterpreterKeys) &&
      core::IsBatchFile(std::string_view(entry.value))) {
    result_.refusals.push_back(
        subject + " is " + QuotedExcerpt(entry.value) +
        ", a batch file: Windows runs it through cmd.exe, which reads the "
        "program's arguments as commands, so the launcher refuses to start "
        "it; give the real interpreter (python.exe, bash.exe, java.exe)");
  } else if (std::ranges::find(kFlagKeys, entry.key) != std::end(kFlagKeys) &&
             entry.value != "0" && entry.value != "1") {
    result_.warnings.push_back(
        subject + " is " + QuotedExcerpt(entry.value) +
        ", neither 0 nor 1: the launcher takes only exactly 1 as yes, so it "
        "reads this as 0");
  } else if (entry.key == "classpath") {
    // "C:/x.jar" holds a drive's colon; later colons separate on Linux.
    const std::string_view piece =
        FirstDoubtfulPiece(entry.value, ';', [](std::string_view path) {
          // The search starts at index 2: in "C:/b.jar:c.jar" the colon at 1 is passed over and
          // the one at 8 counts.
          return path.find(':', 2) != path.npos || path.find(' ') != path.npos;
        });
    // One warning for a value, about its first such piece. A piece with both a blank and a colon
    // is reported for the blank.
    if (!piece.empty()) {
      result_.warnings.push_back(
          subject + " has the entry " + QuotedExcerpt(piece) + " with " +
          (piece.find(' ') != piece.npos ? "a blank" : "\":\"") +
          " in it: the launcher separates class path entries by \";\" only");
    }
  } else if (entry.key == "jvm_flags") {
    const std::string_view piece = FirstDoubtfulPiece(
        entry.value, '\t',
        [](std::string_view flag) { return flag.find(' ') != flag.npos; });
    if (!piece.empty()) {
      result_.warnings.push_back(
          subject + " has the flag " + QuotedExcerpt(piece) +
          " with a blank in it: the launcher separates JVM flags by tabs "
          "only and passes this one whole");
    }
  }
}

std::string Checker::Value(std::string_view key) const {
  // A missing key and an empty value both give an empty string; where the difference matters, ask
  // Has first, as CheckBinaryType does.
  for (const Entry& entry : result_.entries) {
    if (entry.key == key) return entry.value;
  }
  return {};
}

void Checker::RequireKey(const KeyRule& rule, std::string_view who,
                         std::string_view hint) {
  // `hint` is put behind the hint for this key itself, and lets the caller point at a misspelt
  // other key whose absence made this one necessary.
  if (Has(rule.key)) return;
  result_.refusals.push_back("missing key " + QuotedText(rule.key) + " (" +
                             std::string(rule.meaning) +
                             "): " + std::string(who) + " needs it" +
                             MisspeltHint(rule.key) + std::string(hint));
}

// Says that a key close to `key` was given, when one was.
std::string Checker::MisspeltHint(std::string_view key) const {
  const auto misspelt = misspelt_.find(key);
  if (misspelt == misspelt_.end()) return {};
  return "; " + misspelt->second + " is not " + QuotedText(key) +
         ": did you mean it?";
}

void Checker::WarnOfKeysOtherTypesRead(const BinaryType& type) {
  for (const Entry& entry : result_.entries) {
    const BinaryType* reader = OnlyTypeReading(entry.key);
    // nullptr covers unknown keys, which JudgeKey has already reported, and the keys common to
    // every launcher.
    if (reader == nullptr || reader == &type) continue;
    // The lookup cannot miss, because Add records an origin for each entry that it keeps.
    result_.warnings.push_back(
        origins_.find(entry.key)->second + ": a " + std::string(type.name) +
        " launcher reads no key " + QuotedText(entry.key) +
        " and ignores it; only a " + std::string(reader->name) +
        " launcher reads it");
  }
}

void Checker::CheckBinaryType() {
  if (!Has("binary_type")) return;  // reported as a missing key
  const std::string value = Value("binary_type");
  const BinaryType* type = FindBinaryType(value);
  if (type == nullptr) {
    std::string refusal = origins_.find("binary_type")->second +
                          ": unknown binary_type " + QuotedExcerpt(value) +
                          "; it must be exactly Java, Bash or Python";
    if (const std::string hint = UnknownTypeHint(value); !hint.empty()) {
      refusal += " (" + hint + ")";
    }
    result_.refusals.push_back(std::move(refusal));
    // Without a type it is open which further keys are needed, so none of them is reported as
    // missing.
    return;
  }
  const std::string who = "every " + std::string(type->name) + " launcher";
  for (const KeyRule& rule : type->keys) RequireKey(rule, who);
  // A python_file_short_path that is missing and one that is empty count alike. If it was merely
  // misspelt, the refusal about use_zip_file says so through the extra hint.
  if (type->name == "Python" && Value("python_file_short_path").empty()) {
    RequireKey(kUseZipFile,
               "a Python launcher without a python_file_short_path value",
               MisspeltHint("python_file_short_path"));
  }
  WarnOfKeysOtherTypesRead(*type);
}

CheckedEntries Checker::Finish() && {
  for (const KeyRule& rule : kEveryLauncher) {
    RequireKey(rule, "every launcher");
  }
  CheckBinaryType();
  // The move comes last, since CheckBinaryType still reads the entries in result_.
  return std::move(result_);
}

}  // namespace

CheckedEntries CheckEntries(const std::vector<GivenEntry>& given) {
  Checker checker;
  for (const GivenEntry& entry : given) checker.Add(entry);
  return std::move(checker).Finish();
}

}  // namespace kiln::maker
