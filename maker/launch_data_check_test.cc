/*
 * Runs CheckEntries on whole sets of entries and compares the exact wording and order of its
 * messages, so a changed text or a changed order of checks shows up here. Most tests are tables of
 * named cases run through one loop. The helpers build the input: Given numbers the texts as
 * arguments, and kBash and kJava are complete sets without a fault, which a case extends or alters
 * in one place so that a message can be traced to that change. Positions in these sets matter, as
 * the expected messages quote "argument N".
 */
#include "maker/launch_data_check.h"

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace kiln::maker {
namespace {

using namespace std::string_literals;
using Texts = std::vector<std::string>;

// Entries from the command line, "argument 1" on.
std::vector<GivenEntry> Given(const Texts& texts) {
  std::vector<GivenEntry> given;
  for (const std::string& text : texts) {
    // size() is read before the text is added, so the first one is "argument 1". from_file keeps
    // its default, false, so a carriage return at the end of such a text is not refused the way it
    // is in a line of a file.
    given.push_back({text, "argument " + std::to_string(given.size() + 1)});
  }
  return given;
}

// Joins with "|" instead of "=", which makes the place of the split visible:
// "bash_bin_path=C:/b=c.exe" must come out as "bash_bin_path|C:/b=c.exe".
Texts KeysAndValues(const std::vector<Entry>& entries) {
  Texts texts;
  for (const Entry& entry : entries)
    texts.push_back(entry.key + "|" + entry.value);
  return texts;
}

// Sets that must pass without a single message. They show that an empty workspace_name, classpath
// or jvm_flags counts as given, that binary_type may come last, and that a Python set may hold
// either python_file_short_path or use_zip_file. The optional jacoco_main_class must raise no
// warning on a Java set.
TEST(CheckEntriesTest, EntriesThatLaunchPassInTheirOrder) {
  const struct {
    const char* name;
    Texts given;
    Texts entries;  // key|value
  } kCases[] = {
      {"Bash",
       {"binary_type=Bash", "workspace_name=", "symlink_runfiles_enabled=1",
        "bash_bin_path=C:/b=c.exe", "bash_file_rlocationpath=ws/a.sh"},
       {"binary_type|Bash", "workspace_name|", "symlink_runfiles_enabled|1",
        "bash_bin_path|C:/b=c.exe", "bash_file_rlocationpath|ws/a.sh"}},
      {"Python with a main file",
       {"python_file_short_path=a/main.py", "python_bin_path=python",
        "symlink_runfiles_enabled=0", "workspace_name=ws",
        "binary_type=Python"},
       {"python_file_short_path|a/main.py", "python_bin_path|python",
        "symlink_runfiles_enabled|0", "workspace_name|ws",
        "binary_type|Python"}},
      {"Python from a zip file",
       {"binary_type=Python", "workspace_name=ws", "symlink_runfiles_enabled=0",
        "python_bin_path=python", "use_zip_file=1"},
       {"binary_type|Python", "workspace_name|ws", "symlink_runfiles_enabled|0",
        "python_bin_path|python", "use_zip_file|1"}},
      {"Java with empty class path and flags",
       {"binary_type=Java", "workspace_name=ws", "symlink_runfiles_enabled=0",
        "java_bin_path=j", "java_start_class=p.M",
        "classpath=", "jvm_flags=", "jacoco_main_class=c.M"},
       {"binary_type|Java", "workspace_name|ws", "symlink_runfiles_enabled|0",
        "java_bin_path|j", "java_start_class|p.M", "classpath|", "jvm_flags|",
        "jacoco_main_class|c.M"}},
  };
  for (const auto& c : kCases) {
    // The cases share the lines below, so a failure could not be told apart without the name.
    SCOPED_TRACE(c.name);
    const CheckedEntries checked = CheckEntries(Given(c.given));
    // Comparing with an empty list, rather than asking whether it is empty, makes a failure print
    // the unexpected messages.
    EXPECT_EQ(checked.refusals, Texts{});
    EXPECT_EQ(checked.warnings, Texts{});
    EXPECT_EQ(KeysAndValues(checked.entries), c.entries);
  }
}

// Passes with no refusal and no warning. It has five entries, so the first text that BashWith adds
// is "argument 6", and binary_type must stay at index 0, where a later test replaces it.
const Texts kBash = {"binary_type=Bash", "workspace_name=ws",
                     "symlink_runfiles_enabled=0", "bash_bin_path=bash",
                     "bash_file_rlocationpath=ws/a.sh"};

Texts BashWith(const Texts& more) {
  Texts texts = kBash;
  texts.insert(texts.end(), more.begin(), more.end());
  return texts;
}

// The five added entries are doubtful in different ways, yet none is refused. Even the broken
// UTF-8 in "note" is just a warning, because the launcher reads no such key; under a known key it
// would be a refusal.
TEST(CheckEntriesTest, DoubtfulValuesWarnInTheOrderGiven) {
  const CheckedEntries checked =
      CheckEntries(Given(BashWith({"x=1", "workspace=ws ", "jvm_flags=-Da\r",
                                   "note=caf\xE9", "binary_type_x=Bash "})));
  EXPECT_EQ(checked.refusals, Texts{});
  // For one argument the message about the key comes before the one about its value, as with
  // argument 7. The last line goes back to argument 8: that a Bash launcher does not read
  // jvm_flags is found in Finish, after argument 10 has been judged.
  EXPECT_EQ(
      checked.warnings,
      (Texts{
          R"(argument 6 "x=1": the launcher reads no key "x" and ignores it)",
          R"(argument 7 "workspace=ws ": the launcher reads no key "workspace" and ignores it)",
          R"(argument 7 "workspace=ws ": the value of "workspace" ends with a blank, which the launcher keeps as part of the value)",
          R"(argument 8 "jvm_flags=-Da\r": the value of "jvm_flags" ends with a carriage return, which the launcher keeps as part of the value)",
          R"(argument 9 "note=caf\xe9": the launcher reads no key "note" and ignores it)",
          R"(argument 9 "note=caf\xe9": the value of "note" is not valid UTF-8; the launcher replaces the bad bytes with U+FFFD)",
          R"(argument 10 "binary_type_x=Bash ": the launcher reads no key "binary_type_x" and ignores it; did you mean "binary_type"?)",
          R"(argument 10 "binary_type_x=Bash ": the value of "binary_type_x" ends with a blank, which the launcher keeps as part of the value)",
          R"(argument 8 "jvm_flags=-Da\r": a Bash launcher reads no key "jvm_flags" and ignores it; only a Java launcher reads it)",
      }));
  // A warning never costs an entry: the five of kBash and the five added ones are all there.
  EXPECT_EQ(checked.entries.size(), kBash.size() + 5);
}

// Passes with no message. The places count: symlink_runfiles_enabled is argument 3, classpath 6
// and jvm_flags 7, and what JavaPlus adds starts at 8.
const Texts kJava = {
    "binary_type=Java", "workspace_name=ws",    "symlink_runfiles_enabled=0",
    "java_bin_path=j",  "java_start_class=p.M", "classpath=a.jar",
    "jvm_flags=-Xss2m"};

// kJava with the entry of `key` replaced by `entry`.
Texts JavaWith(std::string_view key, const std::string& entry) {
  // Replaces in place, so the other entries keep their argument numbers. A key that kJava lacks
  // leaves the set as it was.
  Texts texts = kJava;
  for (std::string& text : texts) {
    // The "=" makes the whole key match, so a key that merely begins with the same letters is left
    // alone.
    if (text.starts_with(std::string(key) + "=")) text = entry;
  }
  return texts;
}

Texts JavaPlus(const Texts& more) {
  Texts texts = kJava;
  texts.insert(texts.end(), more.begin(), more.end());
  return texts;
}

// Each set is complete, so it must not be refused, and it holds at most one doubtful entry. The
// pairs show where the line runs: "C:/a.jar;c:\b.jar" has its colons at index 1 of each path and
// passes, while "C:/b.jar:c.jar" has a second one at index 8 and does not. "use_zip_file=yes"
// satisfies the demand for that key, as its presence is enough, and is warned about for its value.
TEST(CheckEntriesTest, ValuesThatTheLauncherReadsOtherwiseThanTheyLook) {
  const struct {
    const char* name;
    Texts given;
    // Looked for inside the message, so a row can give just the part that matters to it.
    std::string warning;  // the only one; empty: none
  } kCases[] = {
      // Flags: only exactly "1" is yes.
      {"flag 0",
       JavaWith("symlink_runfiles_enabled", "symlink_runfiles_enabled=0"), ""},
      {"flag true",
       JavaWith("symlink_runfiles_enabled", "symlink_runfiles_enabled=true"),
       R"(argument 3 "symlink_runfiles_enabled=true": the value of "symlink_runfiles_enabled" is "true", neither 0 nor 1: the launcher takes only exactly 1 as yes, so it reads this as 0)"},
      {"flag empty",
       JavaWith("symlink_runfiles_enabled", "symlink_runfiles_enabled="),
       R"(the value of "symlink_runfiles_enabled" is "", neither 0 nor 1)"},
      {"zip flag yes",
       {"binary_type=Python", "workspace_name=ws", "symlink_runfiles_enabled=1",
        "python_bin_path=p", "use_zip_file=yes"},
       R"(argument 5 "use_zip_file=yes": the value of "use_zip_file" is "yes", neither 0 nor 1: the launcher takes only exactly 1 as yes, so it reads this as 0)"},
      {"zip flag 01",
       {"binary_type=Python", "workspace_name=ws", "symlink_runfiles_enabled=1",
        "python_bin_path=p", "use_zip_file=01"},
       R"(the value of "use_zip_file" is "01", neither 0 nor 1)"},
      // Class path entries are separated by ";" only.
      {"class path with drive letters",
       JavaWith("classpath", "classpath=C:/a.jar;c:\\b.jar;lib/c.jar"), ""},
      {"class path with Linux separators",
       JavaWith("classpath", "classpath=lib/a.jar:lib/b.jar"),
       R"(argument 6 "classpath=lib/a.jar:lib/b.jar": the value of "classpath" has the entry "lib/a.jar:lib/b.jar" with ":" in it: the launcher separates class path entries by ";" only)"},
      {"class path with a colon in a later entry",
       JavaWith("classpath", "classpath=a.jar;C:/b.jar:c.jar"),
       R"(has the entry "C:/b.jar:c.jar" with ":" in it)"},
      {"class path with a blank",
       JavaWith("classpath", "classpath=a.jar b.jar"),
       R"(has the entry "a.jar b.jar" with a blank in it: the launcher separates class path entries by ";" only)"},
      // JVM flags are separated by tabs only.
      {"flags with tabs",
       JavaWith("jvm_flags", "jvm_flags=-Xmx1g\t-Dmode=prod"), ""},
      {"flags with a blank",
       JavaWith("jvm_flags", "jvm_flags=-Xss2m\t-Xmx1g -Dmode=prod"),
       R"(argument 7 "jvm_flags=-Xss2m\t-Xmx1g -Dmode=prod": the value of "jvm_flags" has the flag "-Xmx1g -Dmode=prod" with a blank in it: the launcher separates JVM flags by tabs only and passes this one whole)"},
      // Keys of another type, and keys close to a known one.
      {"Java key on a Python copy",
       {"binary_type=Python", "workspace_name=ws", "symlink_runfiles_enabled=1",
        "python_bin_path=p", "python_file_short_path=m.py", "jvm_flags=-X"},
       R"(argument 6 "jvm_flags=-X": a Python launcher reads no key "jvm_flags" and ignores it; only a Java launcher reads it)"},
      {"Python key on a Java copy", JavaPlus({"use_zip_file=1"}),
       R"(argument 8 "use_zip_file=1": a Java launcher reads no key "use_zip_file" and ignores it; only a Python launcher reads it)"},
      {"key with a typo", JavaPlus({"jacoco_mian_class=x"}),
       R"(argument 8 "jacoco_mian_class=x": the launcher reads no key "jacoco_mian_class" and ignores it; did you mean "jacoco_main_class"?)"},
      {"key in upper case", JavaPlus({"JACOCO_MAIN_CLASS=x"}),
       R"(the launcher reads no key "JACOCO_MAIN_CLASS" and ignores it; did you mean "jacoco_main_class"?)"},
      {"key far from any", JavaPlus({"jacoco=x"}),
       R"(argument 8 "jacoco=x": the launcher reads no key "jacoco" and ignores it)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const CheckedEntries checked = CheckEntries(Given(c.given));
    EXPECT_EQ(checked.refusals, Texts{});
    if (c.warning.empty()) {
      EXPECT_EQ(checked.warnings, Texts{});
    } else {
      // ASSERT ends the test here when the list is empty, as the next line reads element 0. The
      // count of 1 also rules out a second warning about the same entry.
      ASSERT_EQ(checked.warnings.size(), 1u);
      EXPECT_NE(checked.warnings[0].find(c.warning), std::string::npos)
          << checked.warnings[0];
    }
  }
}

// Follows a misspelt key from the warning that notes it to the refusal that quotes it.
// "pyhton_bin_path" is close to python_bin_path, so the refusal for the missing key names argument
// 4. In the "main file" case the misspelt key is not the missing one: without
// python_file_short_path the set needs use_zip_file, and the hint explains why.
TEST(CheckEntriesTest, AMissingKeyNamesTheMistypedOneGiven) {
  const struct {
    const char* name;
    Texts given;
    std::string refusal;
  } kCases[] = {
      {"interpreter",
       {"binary_type=Python", "workspace_name=ws", "symlink_runfiles_enabled=1",
        "pyhton_bin_path=p", "use_zip_file=1"},
       R"(missing key "python_bin_path" (the Python interpreter): every Python launcher needs it; argument 4 "pyhton_bin_path=p" is not "python_bin_path": did you mean it?)"},
      // The zip choice is missing only because the main file's key is not
      // the one the launcher reads.
      {"main file",
       {"binary_type=Python", "workspace_name=ws", "symlink_runfiles_enabled=1",
        "python_bin_path=p", "python_file_shortpath=m.py"},
       R"(missing key "use_zip_file" ("1" when the program is a zip file beside the launcher): a Python launcher without a python_file_short_path value needs it; argument 5 "python_file_shortpath=m.py" is not "python_file_short_path": did you mean it?)"},
      {"key in another case",
       {"Binary_Type=Bash", "workspace_name=ws", "symlink_runfiles_enabled=1"},
       R"(missing key "binary_type" (the kind of program: Java, Bash or Python): every launcher needs it; argument 1 "Binary_Type=Bash" is not "binary_type": did you mean it?)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const CheckedEntries checked = CheckEntries(Given(c.given));
    // The whole list is compared, so there must be exactly one refusal. In the last case the Bash
    // keys are missing as well, but without binary_type they are not asked for. The warnings that
    // these keys also raise are not looked at.
    EXPECT_EQ(checked.refusals, Texts{c.refusal});
  }
}

// The refusals must come in a fixed order: faults of single entries as given, then the keys that
// every launcher needs, then the type or the keys of that type. The Java case names three missing
// keys in table order and leaves out classpath, which was given. In "C:/\xC3(/b.exe" the byte C3
// opens a two-byte UTF-8 sequence that "(" cannot continue, so the value is invalid.
TEST(CheckEntriesTest, EachRefusalNamesItsEntryAndRefusedOnesAreLeftOut) {
  const struct {
    const char* name;
    // Whole GivenEntry values rather than texts, because the carriage return case needs entries
    // with from_file set next to one without.
    std::vector<GivenEntry> given;
    Texts refusals;
    // Texts that cannot be split and repeated keys are not counted, so the second case is left
    // with the five of kBash. An entry refused for its value is counted: the carriage return case
    // keeps all 5, and the one with the invalid path keeps both.
    size_t entries;  // how many remain
  } kCases[] = {
      {"nothing given",
       {},
       {R"(missing key "binary_type" (the kind of program: Java, Bash or Python): every launcher needs it)",
        R"(missing key "workspace_name" (the name of the main workspace): every launcher needs it)",
        R"(missing key "symlink_runfiles_enabled" ("1" to always hand the program the runfiles directory): every launcher needs it)"},
       0},
      {"entries that cannot be read back, in their order",
       Given(BashWith({"nokey", "=v", "a\0b=c"s, "workspace_name=other"})),
       {R"(argument 6 "nokey": no "="; an entry is KEY=VALUE)",
        R"(argument 7 "=v": the key before "=" is empty)",
        R"(argument 8 "a\x00b=c": holds a NUL byte, which would end the entry there)",
        R"(argument 9 "workspace_name=other": the key "workspace_name" is given twice (first at argument 2 "workspace_name=ws"))"},
       5},
      {"a carriage return from a file, not from an argument",
       {{"binary_type=Bash", "argument 2"},
        {"workspace_name=ws\r", "e.txt:1", true},
        {"symlink_runfiles_enabled=0\r", "argument 4"},
        {"bash_bin_path=bash", "e.txt:2", true},
        {"bash_file_rlocationpath=ws/a.sh", "e.txt:3", true}},
       {R"(e.txt:1 "workspace_name=ws\r": the value of "workspace_name" ends with a carriage return, which a line of an entries file cannot give: give it on the command line)"},
       5},
      {"the entry's own faults, then the missing keys, then the type",
       Given({"binary_type=Pyhton", "bash_bin_path=C:/\xC3(/b.exe"}),
       {R"(argument 2 "bash_bin_path=C:/\xc3(/b.exe": the value of "bash_bin_path" is not valid UTF-8, which the launcher reads as text)",
        R"(missing key "workspace_name" (the name of the main workspace): every launcher needs it)",
        R"(missing key "symlink_runfiles_enabled" ("1" to always hand the program the runfiles directory): every launcher needs it)",
        R"(argument 1 "binary_type=Pyhton": unknown binary_type "Pyhton"; it must be exactly Java, Bash or Python)"},
       2},
      {"a batch file as the interpreter, as Windows reads its name",
       Given({"binary_type=Python", "workspace_name=ws",
              "symlink_runfiles_enabled=1", "python_bin_path=C:/shims/py.CMD .",
              "use_zip_file=1"}),
       {R"(argument 4 "python_bin_path=C:/shims/py.CMD .": the value of "python_bin_path" is "C:/shims/py.CMD .", a batch file: Windows runs it through cmd.exe, which reads the program's arguments as commands, so the launcher refuses to start it; give the real interpreter (python.exe, bash.exe, java.exe))"},
       5},
      {"the keys of the type",
       Given({"binary_type=Java", "workspace_name=ws",
              "symlink_runfiles_enabled=0", "classpath=a.jar"}),
       {R"(missing key "java_bin_path" (the Java binary): every Java launcher needs it)",
        R"(missing key "java_start_class" (the main class): every Java launcher needs it)",
        R"(missing key "jvm_flags" (JVM flags separated by tabs, may be empty): every Java launcher needs it)"},
       4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const CheckedEntries checked = CheckEntries(c.given);
    EXPECT_EQ(checked.refusals, c.refusals);
    EXPECT_EQ(checked.entries.size(), c.entries);
  }
}

// The other four entries of kBash are in order, so the one refusal is about the type. The rows
// cover each branch of UnknownTypeHint: a carriage return or a blank at the end, other white space
// around the name, and letter case. The last three rows expect no hint. An empty value is refused
// as unknown and not as missing, because the key was given.
TEST(CheckEntriesTest, AnUnknownBinaryTypeSaysWhatItLooksLike) {
  const struct {
    std::string value;
    std::string hint;  // in parentheses after the refusal, when not empty
  } kCases[] = {
      {"bash", "letter case counts: did you mean Bash?"},
      {"JAVA", "letter case counts: did you mean Java?"},
      {"pYTHON", "letter case counts: did you mean Python?"},
      {"Bash ", "it ends with a blank, which the launcher does not strip"},
      {"Python\r",
       "it ends with a carriage return, which the launcher does not strip"},
      {"\tJava", "the launcher does not strip the white space around it"},
      {" Bash\n", "the launcher does not strip the white space around it"},
      {"bash ", ""},  // either fault alone is hinted at, not both
      {"Bsah", ""},
      {"", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    Texts given = kBash;
    // Index 0 is the binary_type entry of kBash; `given` is a copy, so each row starts from the
    // unchanged set.
    given[0] = "binary_type=" + c.value;
    const CheckedEntries checked = CheckEntries(Given(given));
    ASSERT_EQ(checked.refusals.size(), 1u);
    const std::string& refusal = checked.refusals[0];
    // For a row without a hint this looks for " ()" at the end and expects not to find it, so
    // empty parentheses would fail the test.
    EXPECT_EQ(refusal.ends_with(" (" + c.hint + ")"), !c.hint.empty())
        << refusal;
    // Fixes the whole ending, so a row without a hint must stop right after the list of types,
    // with nothing behind it.
    EXPECT_TRUE(refusal.ends_with("; it must be exactly Java, Bash or Python" +
                                  (c.hint.empty() ? "" : " (" + c.hint + ")")))
        << refusal;
  }
}

}  // namespace
}  // namespace kiln::maker
