#include "core/java_options.h"

#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace kiln::core {
namespace {

// The fields that differ from their initial values, as "name=value" texts in
// declaration order; lists show each element in brackets.
std::wstring ChangedFields(const JavaOptions& o) {
  // Comparing with a default-constructed object keeps the initial values, such as the limit of
  // 7000, out of this helper. An option that sets a field to its initial value therefore does not
  // show.
  const JavaOptions initial;
  std::wstring text;
  auto add = [&](const wchar_t* name, const std::wstring& value) {
    // The blank goes in front of every entry but the first, so the expected texts have none at
    // either end.
    text += (text.empty() ? L"" : L" ") + std::wstring(name) + L"=" + value;
  };
  if (o.jvm_debug_port != initial.jvm_debug_port) {
    add(L"jvm_debug_port", o.jvm_debug_port);
  }
  if (o.main_advice != initial.main_advice) add(L"main_advice", o.main_advice);
  if (o.main_advice_classpath != initial.main_advice_classpath) {
    add(L"main_advice_classpath", o.main_advice_classpath);
  }
  if (!o.jvm_flags_cmdline.empty()) {
    std::wstring flags;
    for (const std::wstring& flag : o.jvm_flags_cmdline) {
      // The brackets make empty flags and blanks inside a flag visible: an empty flag followed by
      // "a b" reads "[][a b]".
      flags += L"[" + flag + L"]";
    }
    add(L"jvm_flags_cmdline", flags);
  }
  if (o.singlejar) add(L"singlejar", L"true");
  if (o.print_javabin) add(L"print_javabin", L"true");
  if (o.classpath_limit != initial.classpath_limit) {
    add(L"classpath_limit", std::to_wstring(o.classpath_limit));
  }
  return text;
}

// The message a caller prints for `error`.
std::wstring MessageOf(const JavaOptionError& error) {
  if (error.format == nullptr) return L"no error";
  const std::string narrow = error.format;
  const std::wstring format(narrow.begin(), narrow.end());
  wchar_t message[512];
  const int length = std::swprintf(message, std::size(message), format.c_str(),
                                   error.subject.c_str());
  return length < 0 ? L"unformattable" : std::wstring(message, length);
}

// ---------------------------------------------------------------------------
// MatchOptionPrefix

struct PrefixCase {
  const wchar_t* argument;
  const wchar_t* prefix;
  bool matches;
  // Null in the rows that do not match, where it is not read.
  const wchar_t* value;  // when it matches
};

TEST(MatchOptionPrefixTest, StripsOnePairOfEnclosingQuotes) {
  // The rows with several quotes show that only the outermost pair goes: four quotes in a row
  // leave two, and "a"b" in quotes keeps the one in the middle.
  const PrefixCase kCases[] = {
      {L"--x=abc", L"--x=", true, L"abc"},
      {L"--x=", L"--x=", true, L""},
      {L"--x=\"abc\"", L"--x=", true, L"abc"},
      {L"--x=\"\"", L"--x=", true, L""},
      // Only both ends together count as a pair.
      {L"--x=\"", L"--x=", true, L"\""},
      {L"--x=\"abc", L"--x=", true, L"\"abc"},
      {L"--x=abc\"", L"--x=", true, L"abc\""},
      {L"--x=-D\"a b\"", L"--x=", true, L"-D\"a b\""},
      // One pair only.
      {L"--x=\"\"\"\"", L"--x=", true, L"\"\""},
      {L"--x=\"a\"b\"", L"--x=", true, L"a\"b"},
      // Exact, case-sensitive, whole prefix.
      {L"--X=abc", L"--x=", false, nullptr},
      {L"--x", L"--x=", false, nullptr},
      {L" --x=abc", L"--x=", false, nullptr},
  };
  for (const PrefixCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.argument << L" / " << c.prefix);
    // The text set beforehand shows that a failed match leaves `value` alone and that a match
    // replaces it, even with an empty text.
    std::wstring value = L"untouched";
    EXPECT_EQ(MatchOptionPrefix(c.argument, c.prefix, &value), c.matches);
    EXPECT_EQ(value, c.matches ? c.value : L"untouched");
  }
}

// ---------------------------------------------------------------------------
// SplitAtSeparator

TEST(SplitAtSeparatorTest, EveryBlankEndsAPieceButTheLastOne) {
  struct Case {
    const wchar_t* text;
    wchar_t separator;
    std::vector<std::wstring> pieces;
  };
  // Empty pieces are part of the contract. One blank alone gives one empty piece and two blanks
  // give two, because each separator ends a piece and nothing is left after the last one.
  const Case kCases[] = {
      {L"", L' ', {}},
      {L"-Xmx1g", L' ', {L"-Xmx1g"}},
      {L"-Xmx1g ", L' ', {L"-Xmx1g"}},
      {L"-Da=1  -Db=2", L' ', {L"-Da=1", L"", L"-Db=2"}},
      {L" -Da=1", L' ', {L"", L"-Da=1"}},
      {L" ", L' ', {L""}},
      {L"  ", L' ', {L"", L""}},
      // Only the separator cuts: tabs, quotes and backslashes are text.
      {L"-Da=\"x y\"\t\\z", L' ', {L"-Da=\"x", L"y\"\t\\z"}},
      {L"-Xss2m\t-Dk=v w", L'\t', {L"-Xss2m", L"-Dk=v w"}},
      {L"a.jar;;b.jar;", L';', {L"a.jar", L"", L"b.jar"}},
      {L";a.jar", L';', {L"", L"a.jar"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.text);
    EXPECT_EQ(SplitAtSeparator(c.text, c.separator), c.pieces);
  }
}

// ---------------------------------------------------------------------------
// ExtractProgramArguments and ParseJavaOption

struct OptionsCase {
  const char* name;
  // The invocation name is left out here; the loop puts it in front, since element 0 is skipped by
  // the code under test.
  std::vector<std::wstring> arguments;  // after the invocation name
  // Empty when every field has its initial value at the end, which is also the case when a later
  // option has undone an earlier one.
  const wchar_t* changed;               // ChangedFields of the result
  std::vector<std::wstring> program;
};

TEST(ExtractProgramArgumentsTest, AppliesOptionsAndKeepsProgramArguments) {
  // The row with nested quotes takes two steps. The wrapper's match leaves --jvm_flag="a b",
  // having taken off the outer pair; the match of --jvm_flag= then takes off the inner pair and
  // stores a b as one flag.
  const OptionsCase kCases[] = {
      {"no arguments", {}, L"", {}},
      {"options end at the first program argument",
       {L"--debug", L"--jvm_flag=-Xmx1g", L"Main1", L"--singlejar"},
       L"jvm_debug_port=5005 jvm_flags_cmdline=[-Xmx1g]",
       {L"Main1", L"--singlejar"}},
      {"an empty argument is a program argument",
       {L"", L"--singlejar"},
       L"",
       {L"", L"--singlejar"}},
      {"wrapped option between program arguments",
       {L"x", L"--wrapper_script_flag=--singlejar", L"y"},
       L"singlejar=true",
       {L"x", L"y"}},
      {"a wrapped option does not end the leading options",
       {L"--wrapper_script_flag=--singlejar", L"--print_javabin", L"a"},
       L"singlejar=true print_javabin=true",
       {L"a"}},
      {"wrapped value and its option value both lose their quotes",
       {L"Main", L"--wrapper_script_flag=\"--jvm_flag=\"a b\"\""},
       L"jvm_flags_cmdline=[a b]",
       {L"Main"}},
      {"wrapped --debug after the program arguments",
       {L"Main", L"--wrapper_script_flag=--debug"},
       L"jvm_debug_port=5005",
       {L"Main"}},
      {"--debug= is unvalidated",
       {L"--debug=host:8000"},
       L"jvm_debug_port=host:8000",
       {}},
      {"an empty --debug= switches debugging off",
       {L"--debug", L"--debug="},
       L"",
       {}},
      {"--main_advice and its class path",
       {L"--main_advice=com.x.Advice", L"--main_advice_classpath=a.jar;b.jar"},
       L"main_advice=com.x.Advice main_advice_classpath=a.jar;b.jar",
       {}},
      {"--main_advice of two quotes is empty",
       {L"--main_advice=\"\""},
       L"",
       {}},
      {"last value wins",
       {L"--main_advice=A", L"--main_advice=B", L"--classpath_limit=5",
        L"--classpath_limit=6"},
       L"main_advice=B classpath_limit=6",
       {}},
      {"--jvm_flag takes its value whole",
       {L"--jvm_flag=", L"--jvm_flag=\"", L"--jvm_flag=-Dx=a b"},
       L"jvm_flags_cmdline=[][\"][-Dx=a b]",
       {}},
      {"--jvm_flags splits at every blank",
       {L"--jvm_flags=-Da=1  -Db=2"},
       L"jvm_flags_cmdline=[-Da=1][][-Db=2]",
       {}},
      {"--jvm_flags loses its quotes before splitting",
       {L"--jvm_flags=\"-Da=1 -Db=2\""},
       L"jvm_flags_cmdline=[-Da=1][-Db=2]",
       {}},
      {"--jvm_flags empty adds nothing", {L"--jvm_flags="}, L"", {}},
      {"flags accumulate in order",
       {L"--jvm_flag=a", L"--jvm_flags=b c", L"--jvm_flag=d"},
       L"jvm_flags_cmdline=[a][b][c][d]",
       {}},
      {"switches stay on",
       {L"--singlejar", L"--singlejar", L"--print_javabin"},
       L"singlejar=true print_javabin=true",
       {}},
      {"near-options are program arguments",
       {L"--debugX", L"--Debug", L"--singlejar=1", L"--print_javabin"},
       L"",
       {L"--debugX", L"--Debug", L"--singlejar=1", L"--print_javabin"}},
      {"--Debug starts the program arguments",
       {L"--Debug", L"--debug"},
       L"",
       {L"--Debug", L"--debug"}},
      {"--singlejar=1 starts the program arguments",
       {L"--singlejar=1", L"--singlejar"},
       L"",
       {L"--singlejar=1", L"--singlejar"}},
      {"program arguments pass unchanged",
       {L"a b", L"\"q\"", L"--print_launcher_command", L"C:\\x\\"},
       L"",
       {L"a b", L"\"q\"", L"--print_launcher_command", L"C:\\x\\"}},
  };
  for (const OptionsCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::wstring> arguments = {L"launcher"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // New for each row, because options accumulate: flags left from an earlier row would show up
    // in the next.
    JavaOptions options;
    std::vector<std::wstring> program;
    JavaOptionError error;
    // The environment is empty, so a plain "--debug" in the table gives port 5005.
    EXPECT_TRUE(ExtractProgramArguments(arguments, JavaEnvironment{}, &options,
                                        &program, &error));
    EXPECT_EQ(program, c.program);
    EXPECT_EQ(ChangedFields(options), c.changed);
    // Success leaves the error as it was constructed; a caller must still go by the returned
    // value.
    EXPECT_EQ(error.format, nullptr);
  }
}

TEST(ParseJavaOptionTest, DebugTakesTheEnvironmentsDefaultPort) {
  // An empty default stands for an unset variable and falls back to the built-in port; a given one
  // replaces it.
  const std::pair<const wchar_t*, const wchar_t*> kCases[] = {
      {L"", L"5005"}, {L"8000", L"8000"}};
  for (const auto& [default_port, port] : kCases) {
    SCOPED_TRACE(testing::Message() << default_port);
    JavaOptions options;
    JavaOptionError error;
    JavaEnvironment environment;
    environment.default_debug_port = default_port;
    EXPECT_EQ(ParseJavaOption(L"--debug", environment, &options, &error),
              JavaOptionMatch::kApplied);
    EXPECT_EQ(options.jvm_debug_port, port);
  }
}

TEST(ParseJavaOptionTest, ClasspathLimitReadsTheLeadingDecimalInteger) {
  // Reading stops at the first character that is no digit, so "  -7 8" gives -7. The last two rows
  // are the ends of the range: 2147483648 is allowed as a magnitude only because a minus sign
  // precedes it.
  const struct {
    const wchar_t* value;
    int32_t limit;
  } kCases[] = {
      {L"0", 0},
      {L"-1", -1},
      {L"120x", 120},
      {L" \t+42", 42},
      {L"  -7 8", -7},
      {L"\"300\"", 300},  // the quote pair goes before the number is read
      {L"0009", 9},
      {L"2147483647", 2147483647},
      {L"-2147483648", INT32_MIN},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.value);
    JavaOptions options;
    JavaOptionError error;
    // The value is joined to the option, as a value in a separate argument would not be taken.
    EXPECT_EQ(ParseJavaOption(L"--classpath_limit=" + std::wstring(c.value), {},
                              &options, &error),
              JavaOptionMatch::kApplied);
    EXPECT_EQ(options.classpath_limit, c.limit);
  }
}

TEST(ParseJavaOptionTest, NonOptionChangesNothing) {
  JavaOptions options;
  // A flag set beforehand makes two faults visible: a call that clears the list and one that
  // appends to it.
  options.jvm_flags_cmdline = {L"kept"};
  // Near misses of real options, such as a missing "=" or a letter too many. The wrapped option
  // belongs here too: ParseJavaOption does not unwrap, which is the work of
  // ExtractProgramArguments.
  for (const wchar_t* argument :
       {L"", L"Main", L"--debugX", L"--jvm_flagx=a", L"--classpath_limit",
        L"--wrapper_script_flag=--singlejar"}) {
    SCOPED_TRACE(testing::Message() << argument);
    JavaOptionError error;
    EXPECT_EQ(ParseJavaOption(argument, {}, &options, &error),
              JavaOptionMatch::kNoOption);
    EXPECT_EQ(ChangedFields(options), L"jvm_flags_cmdline=[kept]");
    EXPECT_EQ(error.format, nullptr);
  }
}

// Faults that end the launcher, each with the text that names it.
TEST(ExtractProgramArgumentsTest, RefusesWhatIsNoOption) {
  // Wrapping is undone once, so a wrapper inside a wrapper is no option. In "- 1" the sign must be
  // followed directly by a digit. The row of 23 nines is refused after its tenth digit, when
  // 9999999999 exceeds 2^31, so the sum never gets near the end of 64 bits.
  const struct {
    // Never empty, since the trace below reads the first element.
    std::vector<std::wstring> arguments;  // after the invocation name
    const wchar_t* message;
  } kCases[] = {
      {{L"--wrapper_script_flag=--nosuch"},
       L"invalid wrapper argument '--wrapper_script_flag=--nosuch'"},
      {{L"Main", L"a", L"--wrapper_script_flag=--nosuch", L"b"},
       L"invalid wrapper argument '--wrapper_script_flag=--nosuch'"},
      {{L"--wrapper_script_flag="},
       L"invalid wrapper argument '--wrapper_script_flag='"},
      {{L"--wrapper_script_flag=\"\""},
       L"invalid wrapper argument '--wrapper_script_flag=\"\"'"},
      {{L"--wrapper_script_flag=--wrapper_script_flag=--singlejar"},
       L"invalid wrapper argument "
       L"'--wrapper_script_flag=--wrapper_script_flag=--singlejar'"},
      {{L"--wrapper_script_flag=--Singlejar"},
       L"invalid wrapper argument '--wrapper_script_flag=--Singlejar'"},
      // A limit nobody meant: no digits, or beyond 32 bits.
      {{L"--classpath_limit="},
       L"--classpath_limit= expects a decimal integer, got ''"},
      {{L"--classpath_limit=x1"},
       L"--classpath_limit= expects a decimal integer, got 'x1'"},
      {{L"--classpath_limit=- 1"},
       L"--classpath_limit= expects a decimal integer, got '- 1'"},
      {{L"--classpath_limit=+"},
       L"--classpath_limit= expects a decimal integer, got '+'"},
      {{L"--wrapper_script_flag=--classpath_limit=\"\""},
       L"--classpath_limit= expects a decimal integer, got ''"},
      {{L"--classpath_limit=2147483648"},
       L"--classpath_limit= expects a value from -2147483648 to 2147483647, "
       L"got '2147483648'"},
      {{L"--classpath_limit=-2147483649"},
       L"--classpath_limit= expects a value from -2147483648 to 2147483647, "
       L"got "
       L"'-2147483649'"},
      // Digits past 2^31, whose first ten are exactly 2^31 in magnitude.
      {{L"--classpath_limit=-21474836480"},
       L"--classpath_limit= expects a value from -2147483648 to 2147483647, "
       L"got '-21474836480'"},
      {{L"--classpath_limit=99999999999999999999999"},
       L"--classpath_limit= expects a value from -2147483648 to 2147483647, "
       L"got "
       L"'99999999999999999999999'"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.arguments[0]);
    std::vector<std::wstring> arguments = {L"launcher"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    JavaOptions options;
    std::vector<std::wstring> program;
    JavaOptionError error;
    // The call returns at the first refusal, so `program` can hold arguments from before it; in
    // the second row these are "Main" and "a". Its content is not checked here.
    EXPECT_FALSE(ExtractProgramArguments(arguments, JavaEnvironment{}, &options,
                                         &program, &error));
    // Compared in full, so the row pins both the chosen format and the subject: the wrapper fault
    // names the whole argument, the limit fault only the value.
    EXPECT_EQ(MessageOf(error), c.message);
  }
}

// ---------------------------------------------------------------------------
// AssembleJvmFlags

struct FlagsCase {
  const char* name;
  JavaOptions options;
  JavaEnvironment environment;
  // Separated by tabs, unlike the flags from the environment, so that a flag can contain blanks.
  const wchar_t* launch_data_flags;
  std::vector<std::wstring> flags;
};

// Sets the field directly, so these rows do not depend on how "--debug" is parsed.
JavaOptions DebugOn(const wchar_t* port) {
  JavaOptions options;
  options.jvm_debug_port = port;
  return options;
}

// An empty `suspend` acts like an unset variable and gives "y". `runner` has an effect only when
// it is exactly "true".
JavaEnvironment DebugVariables(const wchar_t* suspend, const wchar_t* runner) {
  JavaEnvironment environment;
  environment.default_debug_suspend = suspend;
  environment.persistent_test_runner = runner;
  return environment;
}

// The folder is taken as given: whether it exists is not looked at when the flags are assembled.
JavaEnvironment FlagVariables(const wchar_t* jvm_flags,
                              const wchar_t* temporary_directory) {
  JavaEnvironment environment;
  environment.jvm_flags = jvm_flags;
  environment.temporary_directory = temporary_directory;
  return environment;
}

TEST(AssembleJvmFlagsTest, EverySourceInOrder) {
  const std::wstring agent =
      L"-agentlib:jdwp=transport=dt_socket,server=y,suspend=";
  JavaOptions all_options = DebugOn(L"5005");
  all_options.jvm_flags_cmdline = {L"-ea", L"-Dc1"};
  const FlagsCase kCases[] = {
      {"nothing", {}, {}, L"", {}},
      {"the debug agent",
       DebugOn(L"5005"),
       {},
       L"",
       {agent + L"y,address=localhost:5005"}},
      {"debug variables",
       DebugOn(L"host:6006"),
       DebugVariables(L"n", L"true"),
       L"",
       {agent + L"n,address=host:6006,quiet=y"}},
      {"quiet only for the exact text true",
       DebugOn(L"5005"),
       DebugVariables(L"", L"True"),
       L"",
       {agent + L"y,address=localhost:5005"}},
      {"an address with a host as given",
       DebugOn(L"*:5005"),
       {},
       L"",
       {agent + L"y,address=*:5005"}},
      {"any port alone on loopback",
       DebugOn(L"6006"),
       {},
       L"",
       {agent + L"y,address=localhost:6006"}},
      {"debug variables without a port add nothing",
       {},
       DebugVariables(L"n", L"true"),
       L"",
       {}},
      {"the environment's flags split at blanks, the launch data's at tabs",
       {},
       FlagVariables(L"-De1  -De2 ", L""),
       L"-Xss2m\t-Dk=v w\t",
       {L"-De1", L"", L"-De2", L"-Xss2m", L"-Dk=v w"}},
      {"all sources",
       all_options,
       FlagVariables(L"-De1", L"C:\\tmp dir"),
       L"-Xss2m",
       {agent + L"y,address=localhost:5005", L"-De1", L"-Xss2m",
        L"-Djava.io.tmpdir=C:\\tmp dir", L"-ea", L"-Dc1"}},
  };
  for (const FlagsCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AssembleJvmFlags(c.options, c.environment, c.launch_data_flags),
              c.flags);
  }
}

// ---------------------------------------------------------------------------
// AlnumStringFrom

TEST(AlnumStringFromTest, MapsValuesWithoutBias) {
  // 4294967292 = 69273666 * 62 is the first value of the incomplete round.
  const std::vector<uint32_t> draws = {
      0, 25, 26, 61, 62, 4294967292u, 4294967295u, 4294967291u};
  // Counts the values taken. The list must hold enough for the call below, as the index is not
  // checked.
  size_t next = 0;
  // 0, 25, 26 and 61 give A, Z, a and 9, and 62 starts again at A. The next two values are
  // dropped, and 4294967291, the last one accepted, leaves 61 on division by 62 and gives the
  // final 9.
  EXPECT_EQ(AlnumStringFrom(6, [&] { return draws[next++]; }), L"AZa9A9");
  // Eight values for six characters: each dropped value costs one more draw, and nothing is drawn
  // once the text is complete.
  EXPECT_EQ(next, draws.size());
}

}  // namespace
}  // namespace kiln::core
