// launcher-maker run as a program, the same on Linux and under Wine: what it
// writes, what it refuses, that a refused or failed run leaves the target as
// it was, how it shows launch data, and its usage errors.
#include <cstdint>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "maker/maker_test_support.h"
#include "tests/support/scoped_temp_dir.h"

namespace kiln::maker::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The tool needs of launcher.exe only that it ends in the zero length field
// of a plain launcher.
const std::string kPlainLauncher =
    "MZ"s + std::string(62, 'x') + "\0\0\0\0\0\0\0\0"s;

std::string LengthField(int64_t length) {
  std::string field;
  auto bits = static_cast<uint64_t>(length);
  for (int i = 0; i < 8; ++i, bits >>= 8)
    field += static_cast<char>(bits & 0xFF);
  return field;
}

// A plain launcher with `block` appended, as the launcher reads it.
std::string CopyWith(const std::string& block) {
  return kPlainLauncher + block +
         LengthField(static_cast<int64_t>(block.size()));
}

std::vector<std::string> ValidEntries(const std::string& type) {
  std::vector<std::string> entries = {
      "binary_type=" + type, "workspace_name=ws", "symlink_runfiles_enabled=0"};
  const std::vector<std::string> own =
      type == "Bash"
          ? std::vector<std::string>{"bash_bin_path=bash",
                                     "bash_file_rlocationpath=ws/run.sh"}
      : type == "Python"
          ? std::vector<std::string>{"python_bin_path=python",
                                     "python_file_short_path=main.py"}
          : std::vector<std::string>{"java_bin_path=ws/jdk/bin/java.exe",
                                     "java_start_class=pkg.Main",
                                     "classpath=pkg/app.jar",
                                     "jvm_flags=-Xss2m"};
  entries.insert(entries.end(), own.begin(), own.end());
  return entries;
}

std::vector<std::string> Without(std::vector<std::string> entries,
                                 const std::string& key) {
  std::erase_if(entries, [&key](const std::string& entry) {
    return entry.starts_with(key + "=");
  });
  return entries;
}

std::vector<std::string> With(std::vector<std::string> entries,
                              const std::vector<std::string>& more) {
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

class LauncherMakerTest : public ::testing::Test {
 protected:
  LauncherMakerTest() {
    WriteBytes(folder_.path() / "launcher.exe", kPlainLauncher);
  }

  ToolResult Run(const std::vector<std::string>& args) { return RunTool(args); }

  // write --launcher launcher.exe --output copy.exe, the entries from
  // argument 6 on, then the entries file e.txt with `file` when not empty.
  ToolResult Write(const std::vector<std::string>& entries,
                   const std::string& file = "") {
    std::vector<std::string> args = {"write", "--launcher",
                                     Name("launcher.exe"), "--output",
                                     Name("copy.exe")};
    args.insert(args.end(), entries.begin(), entries.end());
    if (!file.empty()) {
      WriteBytes(folder_.path() / "e.txt", file);
      args.insert(args.end(), {"--entries", Name("e.txt")});
    }
    return Run(args);
  }

  // The UTF-8 name of `file` in the folder, as the tool takes it.
  std::string Name(std::string_view file) const {
    return Utf8Name(folder_.Join(std::u8string(file.begin(), file.end())));
  }
  fs::path Copy() const { return folder_.path() / "copy.exe"; }

  // The names in the folder, to see that no temporary file stays behind.
  std::vector<std::string> FolderContent() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder_.path())) {
      names.push_back(Utf8Name(item.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test::ScopedTempDir folder_;
};

TEST_F(LauncherMakerTest, WritesTheEntriesInTheirOrderAfterThePlainLauncher) {
  const std::string file =
      "\xEF\xBB\xBF"  // a byte order mark, not part of the first key
      "bash_bin_path=C:\\tools\\bash.exe\n"
      "bash_file_rlocationpath=ws/a b=c.sh";  // no line feed at the end
  const ToolResult result = Write(
      {"binary_type=Bash", "workspace_name=", "symlink_runfiles_enabled=1",
       "x=tab\there, line\nfeed, \xC3\xA9"},
      file);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_THAT(result.out, IsEmpty());
  EXPECT_EQ(ReadBytes(Copy()),
            CopyWith("binary_type=Bash\0workspace_name=\0"
                     "symlink_runfiles_enabled=1\0"
                     "x=tab\there, line\nfeed, \xC3\xA9\0"
                     "bash_bin_path=C:\\tools\\bash.exe\0"
                     "bash_file_rlocationpath=ws/a b=c.sh\0"s));
}

TEST_F(LauncherMakerTest, EntriesAfterDoubleDashMayBeginWithADash) {
  const ToolResult result =
      Write(With(ValidEntries("Bash"), {"--", "-odd=1", "--launcher=x"}));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_THAT(ReadBytes(Copy()), HasSubstr("\0-odd=1\0--launcher=x\0"s));
}

TEST_F(LauncherMakerTest, MessagesNameWhereTheEntryCameFrom) {
  const ToolResult result = Write({"binary_type=Bash", "=x"}, "a=1\ny\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err, HasSubstr("launcher-maker: argument 7 \"=x\": "));
  EXPECT_THAT(result.err,
              HasSubstr("launcher-maker: " + Name("e.txt") + ":2 \"y\": "));
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> entries;
  std::string file;     // content of an entries file, when not empty
  std::string message;  // part of a line on standard error
};

const RefusalCase kRefusals[] = {
    // Entries that the launcher could not read as given.
    {"nul_byte_in_a_value", Without(ValidEntries("Bash"), "workspace_name"),
     "workspace_name=w\0s\n"s,
     R"(:1 "workspace_name=w\x00s": holds a NUL byte, which would end the entry there)"},
    {"nul_byte_in_a_key", ValidEntries("Bash"), "a\0b=c"s,
     R"(:1 "a\x00b=c": holds a NUL byte)"},
    {"empty_key", With(ValidEntries("Bash"), {"=x"}), "",
     R"("=x": the key before "=" is empty)"},
    {"equal_sign_alone", With(ValidEntries("Bash"), {"="}), "",
     R"("=": the key before "=" is empty)"},
    {"no_equal_sign", With(ValidEntries("Bash"), {"x"}), "",
     R"("x": no "="; an entry is KEY=VALUE)"},
    {"empty_argument", With(ValidEntries("Bash"), {""}), "",
     R"("": no "="; an entry is KEY=VALUE)"},
    {"empty_line_in_a_file", ValidEntries("Bash"), "a=1\n\nb=2\n",
     R"(:2 "": no "="; an entry is KEY=VALUE)"},
    {"key_given_twice", With(ValidEntries("Bash"), {"workspace_name=other"}),
     "",
     R"(argument 11 "workspace_name=other": the key "workspace_name" is given twice (first at argument 7 "workspace_name=ws"))"},
    {"key_given_twice_with_the_same_value",
     With(ValidEntries("Bash"), {"workspace_name=ws"}), "",
     R"(the key "workspace_name" is given twice)"},
    {"key_given_in_an_argument_and_a_file", ValidEntries("Bash"),
     "workspace_name=ws\n",
     R"(:1 "workspace_name=ws": the key "workspace_name" is given twice (first at argument 7)"},

    // Keys that every launcher reads.
    {"no_binary_type", Without(ValidEntries("Bash"), "binary_type"), "",
     R"(missing key "binary_type" (the kind of program: Java, Bash or Python): every launcher needs it)"},
    {"no_workspace_name", Without(ValidEntries("Python"), "workspace_name"), "",
     R"(missing key "workspace_name" (the name of the main workspace): every launcher needs it)"},
    {"no_symlink_runfiles_enabled",
     Without(ValidEntries("Java"), "symlink_runfiles_enabled"), "",
     R"(missing key "symlink_runfiles_enabled" ("1" to always hand the program the runfiles directory): every launcher needs it)"},

    // binary_type values that select no launcher.
    {"binary_type_in_lower_case",
     With(Without(ValidEntries("Bash"), "binary_type"), {"binary_type=bash"}),
     "",
     R"("binary_type=bash": unknown binary_type "bash"; it must be exactly Java, Bash or Python (letter case counts: did you mean Bash?))"},
    {"binary_type_in_upper_case",
     With(Without(ValidEntries("Java"), "binary_type"), {"binary_type=JAVA"}),
     "", R"((letter case counts: did you mean Java?))"},
    {"binary_type_with_a_trailing_blank",
     With(Without(ValidEntries("Bash"), "binary_type"), {"binary_type=Bash "}),
     "",
     R"(unknown binary_type "Bash "; it must be exactly Java, Bash or Python (it ends with a blank, which the launcher does not strip))"},
    {"binary_type_with_a_trailing_carriage_return",
     Without(ValidEntries("Python"), "binary_type"), "binary_type=Python\r\n",
     R"(:1 "binary_type=Python\r": unknown binary_type "Python\r"; it must be exactly Java, Bash or Python (it ends with a carriage return, which the launcher does not strip: was the file saved with CRLF line ends?))"},
    {"binary_type_empty",
     With(Without(ValidEntries("Bash"), "binary_type"), {"binary_type="}), "",
     R"(unknown binary_type ""; it must be exactly Java, Bash or Python)"},
    {"binary_type_of_another_language",
     With(Without(ValidEntries("Bash"), "binary_type"), {"binary_type=Ruby"}),
     "",
     R"(unknown binary_type "Ruby"; it must be exactly Java, Bash or Python)"},

    // Keys that the binary type reads on every run.
    {"bash_without_interpreter", Without(ValidEntries("Bash"), "bash_bin_path"),
     "",
     R"(missing key "bash_bin_path" (the Bash interpreter): every Bash launcher needs it)"},
    {"bash_without_script",
     Without(ValidEntries("Bash"), "bash_file_rlocationpath"), "",
     R"(missing key "bash_file_rlocationpath" (the main script, as a runfiles path): every Bash launcher needs it)"},
    {"python_without_interpreter",
     Without(ValidEntries("Python"), "python_bin_path"), "",
     R"(missing key "python_bin_path" (the Python interpreter): every Python launcher needs it)"},
    {"python_without_main_file_nor_zip_choice",
     Without(ValidEntries("Python"), "python_file_short_path"), "",
     R"(missing key "use_zip_file" ("1" when the program is a zip file beside the launcher): a Python launcher without a python_file_short_path value needs it)"},
    {"python_with_empty_main_file_and_no_zip_choice",
     With(Without(ValidEntries("Python"), "python_file_short_path"),
          {"python_file_short_path="}),
     "", R"(missing key "use_zip_file")"},
    {"java_without_binary", Without(ValidEntries("Java"), "java_bin_path"), "",
     R"(missing key "java_bin_path" (the Java binary): every Java launcher needs it)"},
    {"java_without_main_class",
     Without(ValidEntries("Java"), "java_start_class"), "",
     R"(missing key "java_start_class" (the main class): every Java launcher needs it)"},
    {"java_without_class_path", Without(ValidEntries("Java"), "classpath"), "",
     R"(missing key "classpath" (class path entries separated by ";", may be empty): every Java launcher needs it)"},
    {"java_without_jvm_flags", Without(ValidEntries("Java"), "jvm_flags"), "",
     R"(missing key "jvm_flags" (JVM flags separated by tabs, may be empty): every Java launcher needs it)"},
};

TEST_F(LauncherMakerTest, RefusesEntriesThatCannotLaunch) {
  for (const RefusalCase& refusal : kRefusals) {
    SCOPED_TRACE(refusal.name);
    const ToolResult result = Write(refusal.entries, refusal.file);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(result.err, HasSubstr(refusal.message));
    EXPECT_THAT(result.err,
                HasSubstr("launcher-maker: refused: nothing written to " +
                          Name("copy.exe") + "\n"));
    EXPECT_FALSE(fs::exists(Copy()));
  }
}

TEST_F(LauncherMakerTest, ReportsEveryRefusalOfARun) {
  const ToolResult result = Write({"=x", "y", "binary_type=bash"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err, HasSubstr(R"("=x": the key before "=" is empty)"));
  EXPECT_THAT(result.err, HasSubstr(R"("y": no "=")"));
  EXPECT_THAT(result.err, HasSubstr(R"(missing key "workspace_name")"));
  EXPECT_THAT(result.err, HasSubstr(R"(unknown binary_type "bash")"));
}

struct AcceptedCase {
  const char* name;
  std::vector<std::string> entries;
  std::string file;
  std::string warning;  // part of the standard error; empty: none at all
};

const AcceptedCase kAccepted[] = {
    {"bash", ValidEntries("Bash"), "", ""},
    {"java", ValidEntries("Java"), "", ""},
    {"python_with_main_file_needs_no_zip_choice", ValidEntries("Python"), "",
     ""},
    {"python_with_zip_choice_needs_no_main_file",
     With(Without(ValidEntries("Python"), "python_file_short_path"),
          {"use_zip_file=1"}),
     "", ""},
    {"empty_values_where_a_key_must_only_be_present",
     With(Without(Without(Without(ValidEntries("Java"), "workspace_name"),
                          "classpath"),
                  "jvm_flags"),
          {"workspace_name=", "classpath=", "jvm_flags="}),
     "", ""},
    {"value_with_equal_signs",
     With(Without(ValidEntries("Bash"), "bash_file_rlocationpath"),
          {"bash_file_rlocationpath=ws/a=b=c.sh"}),
     "", ""},
    {"value_with_a_trailing_blank",
     With(Without(ValidEntries("Bash"), "workspace_name"),
          {"workspace_name=ws "}),
     "",
     R"(warning: argument 10 "workspace_name=ws ": the value of "workspace_name" ends with a blank, which the launcher keeps as part of the value)"},
    {"value_that_is_not_utf8", Without(ValidEntries("Bash"), "workspace_name"),
     "workspace_name=\xFFws\n",
     R"(:1 "workspace_name=\xffws": the value of "workspace_name" is not valid UTF-8; the launcher replaces the bad bytes with U+FFFD)"},
    {"key_that_the_launcher_does_not_read",
     With(ValidEntries("Bash"), {"bash_file=x"}), "",
     R"(warning: argument 11 "bash_file=x": the launcher reads no key "bash_file"; it is written all the same)"},
};

TEST_F(LauncherMakerTest, WritesEntriesThatCanLaunchAndWarnsAboutDoubtfulOnes) {
  for (const AcceptedCase& accepted : kAccepted) {
    SCOPED_TRACE(accepted.name);
    const ToolResult result = Write(accepted.entries, accepted.file);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    if (accepted.warning.empty()) {
      EXPECT_THAT(result.err, IsEmpty());
    } else {
      EXPECT_THAT(result.err, HasSubstr(accepted.warning));
    }
    EXPECT_TRUE(fs::exists(Copy()));
    fs::remove(Copy());
  }
}

TEST_F(LauncherMakerTest, WarnsAboutACarriageReturnThatACrlfFileLeaves) {
  const ToolResult result = Write(
      Without(ValidEntries("Bash"), "workspace_name"), "workspace_name=ws\r\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err,
            "launcher-maker: warning: " + Name("e.txt") +
                ":1 \"workspace_name=ws\\r\": the value of \"workspace_name\" "
                "ends with a carriage return, which the launcher keeps as "
                "part of the value\n");
  EXPECT_THAT(ReadBytes(Copy()), HasSubstr("\0workspace_name=ws\r\0"s));
}

TEST_F(LauncherMakerTest, RefusedOrFailedRunLeavesTheTargetAsItWas) {
  const std::string old_copy = CopyWith("old=1\0"s);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  WriteBytes(folder_.path() / "a-copy.exe", old_copy);
  const std::vector<std::string> valid = ValidEntries("Bash");
  auto args = [&](const std::string& launcher) {
    return With({"write", "-l", launcher, "-o", Name("copy.exe")}, valid);
  };
  const Case cases[] = {
      {"refused_entries",
       {"write", "-l", Name("launcher.exe"), "-o", Name("copy.exe"), "x"},
       "refused: nothing written"},
      {"missing_launcher", args(Name("nosuch.exe")),
       "cannot read " + Name("nosuch.exe") + ": "},
      {"launcher_that_is_a_copy", args(Name("a-copy.exe")),
       Name("a-copy.exe") +
           " already holds 6 bytes of launch data: give the plain launcher, "
           "not a copy"},
      {"launcher_without_length_field", args(Name("e.txt")),
       Name("e.txt") +
           " is not a plain launcher, which ends in 8 zero bytes: the file "
           "is 3 bytes long, too short for the 8-byte length field"},
  };
  WriteBytes(folder_.path() / "e.txt", "a=1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Copy(), old_copy);
    const ToolResult result = Run(c.args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(result.err, HasSubstr(c.message));
    EXPECT_EQ(ReadBytes(Copy()), old_copy);
    EXPECT_EQ(FolderContent(),
              (std::vector<std::string>{"a-copy.exe", "copy.exe", "e.txt",
                                        "launcher.exe"}));
  }
}

TEST_F(LauncherMakerTest, ReplacesAnExistingTargetWhole) {
  WriteBytes(Copy(), CopyWith(std::string(5000, 'o') + "=1\0"s));
  const ToolResult result = Write(ValidEntries("Bash"));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(ReadBytes(Copy()),
            CopyWith("binary_type=Bash\0workspace_name=ws\0"
                     "symlink_runfiles_enabled=0\0bash_bin_path=bash\0"
                     "bash_file_rlocationpath=ws/run.sh\0"s));
  EXPECT_EQ(FolderContent(),
            (std::vector<std::string>{"copy.exe", "launcher.exe"}));
}

TEST_F(LauncherMakerTest, TargetThatCannotBeReplacedStaysAndLeavesNoFile) {
  fs::create_directory(Copy());  // a folder where the copy should go
  WriteBytes(Copy() / "inside.txt", "kept");
  ToolResult result = Write(ValidEntries("Bash"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err,
              HasSubstr("launcher-maker: cannot write " + Name("copy.exe") +
                        ": cannot rename " + Name("copy.exe") + ".tmp"));
  EXPECT_EQ(ReadBytes(Copy() / "inside.txt"), "kept");
  EXPECT_EQ(FolderContent(),
            (std::vector<std::string>{"copy.exe", "launcher.exe"}));

  result = Run(
      With({"write", "-l", Name("launcher.exe"), "-o", Name("nosuch/copy.exe")},
           ValidEntries("Bash")));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err, HasSubstr("launcher-maker: cannot write " +
                                    Name("nosuch/copy.exe") +
                                    ": cannot create a new file beside it: "));
}

TEST_F(LauncherMakerTest, ShowsEachEntryOnALineOfItsOwn) {
  WriteBytes(Copy(), CopyWith("binary_type=Bash\0"
                              "empty=\0"
                              "path=C:\\a b\\\xC3\xA9\xE4\xB8\xAD.sh\0"
                              "flags=-Xss2m\t-Dk=v\0"
                              "lines=one\ntwo\r\n\0"
                              "quoted=\"x\"\0"
                              "padded= x \0"
                              "bytes=\x01\x7F\xFF\0"
                              "tab\tkey=1\0"s));
  const ToolResult result = Run({"show", Name("copy.exe")});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_THAT(result.err, IsEmpty());
  EXPECT_EQ(result.out,
            "binary_type=Bash\n"
            "empty=\n"
            "path=C:\\a b\\\xC3\xA9\xE4\xB8\xAD.sh\n"
            R"(flags="-Xss2m\t-Dk=v")"
            "\n"
            R"(lines="one\ntwo\r\n")"
            "\n"
            R"(quoted="\"x\"")"
            "\n"
            R"(padded=" x ")"
            "\n"
            R"(bytes="\x01\x7f\xff")"
            "\n"
            R"("tab\tkey"=1)"
            "\n");
}

TEST_F(LauncherMakerTest, ShowsWhatTheToolWrote) {
  ASSERT_EQ(
      Write(With(ValidEntries("Python"), {"k=a=b c\td\ne \xC3\xA9"})).exit_code,
      0);
  const ToolResult result = Run({"show", Name("copy.exe")});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(
      result.out,
      "binary_type=Python\nworkspace_name=ws\nsymlink_runfiles_enabled=0\n"
      "python_bin_path=python\npython_file_short_path=main.py\n"
      "k=\"a=b c\\td\\ne \xC3\xA9\"\n");
}

struct ShowCase {
  const char* name;
  std::string file;
  int exit_code;
  std::string out;
  std::string err;  // the whole standard error after "launcher-maker: FILE "
};

const ShowCase kShowCases[] = {
    {"plain_launcher", kPlainLauncher, 1, "",
     "has no launch data (its length field is 0): it is a plain launcher, "
     "not a copy"},
    {"file_shorter_than_the_length_field", "abc", 1, "",
     "has malformed launch data: the file is 3 bytes long, too short for the "
     "8-byte length field"},
    {"negative_length", kPlainLauncher + "a=1\0"s + LengthField(-1), 1, "",
     "has malformed launch data: its length field holds -1, a negative "
     "length"},
    {"length_beyond_the_file", "a=1\0"s + LengthField(5), 1, "",
     "has malformed launch data: its length field holds 5, more than the 4 "
     "bytes in front of it"},
    {"entry_without_equal_sign", CopyWith("a=1\0xyz\0"s), 1, "a=1\n",
     R"(has malformed launch data: entry 2 "xyz" has no "=")"},
    {"entry_with_empty_key", CopyWith("=v\0"s), 1, "",
     R"(has malformed launch data: entry 1 "=v" has an empty key)"},
    {"key_twice", CopyWith("a=1\0b=2\0a=1\0"s), 1, "a=1\nb=2\n",
     R"(has malformed launch data: entry 3 repeats the key "a")"},
    {"nul_bytes_after_the_last_entry", CopyWith("a=1\0\0"s), 1, "a=1\n",
     "has malformed launch data: entry 2 is empty: NUL bytes follow the last "
     "entry, or the block holds nothing else"},
    {"nul_bytes_only", CopyWith("\0\0"s), 1, "",
     "has malformed launch data: entry 1 is empty: NUL bytes follow the last "
     "entry, or the block holds nothing else"},
    // What the launcher reads although the tool never writes it so.
    {"nul_bytes_before_and_between_entries", CopyWith("\0a=1\0\0\0b=2\0"s), 0,
     "a=1\nb=2\n", ""},
    {"last_entry_without_nul", CopyWith("a=1\0b=2"s), 0, "a=1\nb=2\n", ""},
};

TEST_F(LauncherMakerTest, ShowSaysWhenAFileHoldsNoOrMalformedLaunchData) {
  for (const ShowCase& show : kShowCases) {
    SCOPED_TRACE(show.name);
    WriteBytes(Copy(), show.file);
    const ToolResult result = Run({"show", Name("copy.exe")});
    EXPECT_EQ(result.exit_code, show.exit_code);
    EXPECT_EQ(result.out, show.out);
    EXPECT_EQ(result.err, show.err.empty()
                              ? ""
                              : "launcher-maker: " + Name("copy.exe") + " " +
                                    show.err + "\n");
  }
}

TEST_F(LauncherMakerTest, ShowOfAFileThatCannotBeRead) {
  const ToolResult result = Run({"show", Name("nosuch.exe")});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err,
              HasSubstr("launcher-maker: cannot read " + Name("nosuch.exe")));
}

TEST_F(LauncherMakerTest, BadUsageExitsWithTwo) {
  const std::string launcher = Name("launcher.exe");
  const std::string copy = Name("copy.exe");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{}, "no command given"},
      {{"make"}, "unknown command make"},
      {{"write", "-l", launcher, "-o", copy, "--force"},
       "unknown option --force"},
      {{"write", "-l", launcher},
       "write needs --launcher FILE and --output FILE"},
      {{"write", "-o", copy}, "write needs --launcher FILE and --output FILE"},
      {{"write", "-l", launcher, "-o"}, "-o needs a value"},
      {{"write", "--launcher=", "-o", copy}, "--launcher needs a value"},
      {{"write", "-l", launcher, "-o", copy, "--entries"},
       "--entries needs a value"},
      {{"write", "-l", launcher, "-l", launcher, "-o", copy},
       "--launcher given twice"},
      {{"write", "--output=" + copy, "--output", copy, "-l", launcher},
       "--output given twice"},
      {{"show"}, "show needs exactly one FILE"},
      {{"show", copy, copy}, "show needs exactly one FILE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ToolResult result = Run(c.args);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.err, "launcher-maker: " + c.message +
                              "\nTry 'launcher-maker --help'.\n");
    EXPECT_FALSE(fs::exists(Copy()));
  }
}

TEST_F(LauncherMakerTest, HelpAndVersion) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"write", "--help"}}) {
    const ToolResult result = Run(args);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_THAT(result.out,
                ::testing::StartsWith("Usage:\n  launcher-maker write "));
    EXPECT_THAT(result.err, IsEmpty());
  }
  const ToolResult version = Run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "launcher-maker " KILN_VERSION "\n");
}

}  // namespace
}  // namespace kiln::maker::testing
