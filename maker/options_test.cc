/*
 * Checks both parsers and the help functions on argument lists written out in full. Most tests are
 * tables: each case is parsed into a new command, then the fields or the exact error text are
 * compared. Sources flattens the parsed sources into strings, so that one comparison covers their
 * kind, text, origin and order. The expected messages are whole strings, so a change of wording in
 * the parsers has to be made here too.
 */
#include "maker/options.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace kiln::maker {
namespace {

using Args = std::vector<std::string>;

// A source as "entry TEXT @ORIGIN" or "file NAME @ORIGIN".
std::vector<std::string> Sources(const WriteCommand& command) {
  std::vector<std::string> sources;
  for (const WriteCommand::Source& source : command.sources) {
    using Kind = WriteCommand::Source::Kind;
    // The last branch stands for kJsonFile, so a new kind would show up as "json " until it gets a
    // branch of its own.
    const char* kind = source.kind == Kind::kEntry         ? "entry "
                       : source.kind == Kind::kEntriesFile ? "file "
                                                           : "json ";
    sources.push_back(kind + source.text + " @" + source.origin);
  }
  return sources;
}

// Origins count the command as argument 1: in the first case "a=1" is args[5] and so argument 6.
// An option and its separate value take two places, the form with "=" only one, and a file's
// origin is the place of its option, not of its value.
TEST(ParseWriteTest, OptionsAndEntriesInTheirOrder) {
  const struct {
    const char* name;
    Args args;
    std::string launcher;
    std::string output;
    std::vector<std::string> sources;
  } kCases[] = {
      {"short options",
       {"write", "-l", "L", "-o", "O", "a=1"},
       "L",
       "O",
       {"entry a=1 @argument 6"}},
      {"long options with =",
       {"write", "b=2", "--launcher=L=1", "--output=O", "--entries=E"},
       "L=1",
       "O",
       {"entry b=2 @argument 2", "file E @argument 5"}},
      {"long options apart",
       {"write", "--entries", "E", "--launcher", "L", "--output", "O"},
       "L",
       "O",
       {"file E @argument 2"}},
      {"entries files and entries mixed",
       {"write", "-f", "E1", "a=1", "-l", "L", "-f", "E2", "-o", "O", "b=2"},
       "L",
       "O",
       {"file E1 @argument 2", "entry a=1 @argument 4", "file E2 @argument 7",
        "entry b=2 @argument 11"}},
      {"no launcher: the one beside the tool",
       {"write", "-o", "O", "a=1"},
       "",
       "O",
       {"entry a=1 @argument 4"}},
      {"entries as JSON",
       {"write", "--entries-json", "J", "-l", "L", "--entries-json=K", "-o",
        "O"},
       "L",
       "O",
       {"json J @argument 2", "json K @argument 6"}},
      {"after --, dashes are entries",
       {"write", "-l", "L", "-o", "O", "--", "-l=x", "--", "--output=y"},
       "L",
       "O",
       {"entry -l=x @argument 7", "entry -- @argument 8",
        "entry --output=y @argument 9"}},
      {"a value that starts with a dash",
       {"write", "-l", "-o", "-o", "O"},
       "-o",
       "O",
       {}},
      {"the short form takes no =",
       {"write", "-l", "=L", "-o", "O"},
       "=L",
       "O",
       {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new command for each case: a launcher or output left from the one before would make the
    // next parse fail as given twice.
    WriteCommand command;
    std::string error;
    // Stops the test here on a failed parse, as the fields would then be only partly filled.
    ASSERT_TRUE(ParseWrite(c.args, &command, &error)) << error;
    EXPECT_EQ(command.launcher, c.launcher);
    EXPECT_EQ(command.output, c.output);
    EXPECT_EQ(Sources(command), c.sources);
  }
}

// Tries the long name before the other options and the short one between the output and an entry,
// since the place must not matter.
TEST(ParseWriteTest, StrictUnderEitherName) {
  for (const Args& args :
       {Args{"write", "--strict", "-l", "L", "-o", "O"},
        Args{"write", "-l", "L", "-o", "O", "-Werror", "a=1"}}) {
    SCOPED_TRACE(args[1]);
    WriteCommand command;
    std::string error;
    ASSERT_TRUE(ParseWrite(args, &command, &error)) << error;
    EXPECT_TRUE(command.strict);
  }
  // After "--" even "--strict=x" is an entry, so the parse succeeds and strict keeps its default.
  // Before "--" it would be an unknown option.
  WriteCommand command;
  std::string error;
  ASSERT_TRUE(ParseWrite({"write", "-l", "L", "-o", "O", "--", "--strict=x"},
                         &command, &error));
  EXPECT_FALSE(command.strict);
}

// Several cases fix which error wins: "-x=1" is reported although the output is missing too.
// "-launcher" is one edit from "--launcher" but gets no suggestion, because it lacks the double
// dash. Giving the same output twice is still an error, and the message uses the long name even
// when both were "-o".
TEST(ParseWriteTest, UsageErrors) {
  const struct {
    Args args;
    std::string error;
  } kCases[] = {
      {{"write"}, "write needs --output FILE"},
      {{"write", "-l", "L", "a=1"}, "write needs --output FILE"},
      {{"write", "-l", "L", "-o", "O", "--force"}, "unknown option --force"},
      {{"write", "-x=1"}, "unknown option -x=1"},
      {{"write", "--launchr", "L"},
       "unknown option --launchr; did you mean --launcher?"},
      {{"write", "--Output=O"},
       "unknown option --Output=O; did you mean --output?"},
      {{"write", "--stict"}, "unknown option --stict; did you mean --strict?"},
      {{"write", "--strict=1"},
       "unknown option --strict=1; did you mean --strict?"},
      {{"write", "-launcher"}, "unknown option -launcher"},
      {{"write", "--launcher", "L", "--output"}, "--output needs a value"},
      {{"write", "-o", "O", "-l", ""}, "-l needs a value"},
      {{"write", "--entries=", "-l", "L", "-o", "O"},
       "--entries needs a value"},
      {{"write", "-l", "L", "--launcher=M", "-o", "O"},
       "--launcher given twice"},
      {{"write", "-o", "O", "-l", "L", "-o", "O"}, "--output given twice"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.error);
    WriteCommand command;
    std::string error;
    EXPECT_FALSE(ParseWrite(c.args, &command, &error));
    EXPECT_EQ(error, c.error);
  }
}

// The file may stand before or after the options. "-" is accepted as a file, and after "--" so is
// "--json", which then leaves the json flag unset.
TEST(ParseShowTest, OptionsAndTheFile) {
  const struct {
    Args args;
    std::string file;
    bool json;
    bool strict;
    std::string error;  // empty: parsed
  } kCases[] = {
      {{"show", "F"}, "F", false, false, ""},
      {{"show", "--json", "F"}, "F", true, false, ""},
      {{"show", "F", "--strict", "--json"}, "F", true, true, ""},
      {{"show", "-Werror", "-"}, "-", false, true, ""},
      {{"show", "--", "--json"}, "--json", false, false, ""},
      {{"show"}, "", false, false, "show needs exactly one FILE"},
      {{"show", "F", "G"}, "", false, false, "show needs exactly one FILE"},
      {{"show", "--jsn", "F"},
       "",
       false,
       false,
       "unknown option --jsn; did you mean --json?"},
  };
  for (const auto& c : kCases) {
    // Every list holds at least "show", so back() has an element to return.
    SCOPED_TRACE(c.args.back());
    ShowCommand command;
    std::string error;
    // The expected error doubles as the expected result: the parse must succeed exactly when that
    // text is empty.
    EXPECT_EQ(ParseShow(c.args, &command, &error), c.error.empty());
    EXPECT_EQ(error, c.error);
    // After a usage error the fields are not compared; their values in those rows are fillers.
    if (!c.error.empty()) continue;
    EXPECT_EQ(command.file, c.file);
    EXPECT_EQ(command.json, c.json);
    EXPECT_EQ(command.strict, c.strict);
  }
}

// Whole arguments are compared, so "--help=1", "-help" and "help" do not count. An empty list asks
// for nothing, and a "--" after the option changes nothing.
TEST(HelpTest, AskedForBeforeAnyDoubleDash) {
  EXPECT_TRUE(WantsHelp({"--help"}));
  EXPECT_TRUE(WantsHelp({"write", "-l", "L", "-h"}));
  EXPECT_TRUE(WantsHelp({"show", "--help", "--"}));
  EXPECT_FALSE(WantsHelp({}));
  EXPECT_FALSE(WantsHelp({"write", "--", "--help"}));
  EXPECT_FALSE(WantsHelp({"write", "--help=1", "-help", "help"}));
}

// The title also starts with "launcher-maker", but a colon follows instead of a blank, so it is
// not taken for a synopsis. The empty line inside the part on "write" stays, the one at its end
// goes, and the unindented synopsis of "show" closes it.
TEST(HelpTest, ACommandsPartOfThePage) {
  const std::string page =
      "launcher-maker: the title\n"
      "\n"
      "launcher-maker write --launcher FILE\n"
      "                     [KEY=VALUE]...\n"
      "       Writes.\n"
      "\n"
      "       More on writing.\n"
      "\n"
      "launcher-maker show FILE\n"
      "       Shows.\n"
      "\n"
      "\n"
      "Exit status: 0\n";
  EXPECT_EQ(CommandHelp(page, "write"),
            "launcher-maker write --launcher FILE\n"
            "                     [KEY=VALUE]...\n"
            "       Writes.\n"
            "\n"
            "       More on writing.");
  // Both empty lines at the end are dropped, and the unindented "Exit status" line is left out.
  EXPECT_EQ(CommandHelp(page, "show"),
            "launcher-maker show FILE\n"
            "       Shows.");
  // A page that ends without a line feed: the search for the end of the line finds none, and the
  // rest of the page is the answer.
  EXPECT_EQ(CommandHelp("x\nlauncher-maker show FILE", "show"),
            "launcher-maker show FILE");
}

}  // namespace
}  // namespace kiln::maker
