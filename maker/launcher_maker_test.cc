// launcher-maker run as a program, the same on Linux and under Wine: what it
// writes, what it refuses, that a refused or failed run leaves the target as
// it was, how it shows launch data, and its usage errors.
#include <algorithm>
#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/launch_data_tail.h"
#include "core/pe_headers.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "maker/sha256.h"
#include "maker/usage_text.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_runner.h"

namespace kiln::maker {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::BuildFile;
using test::ReadExistingFile;
using test::RunTool;
using test::RunToolWhoseReplacementFails;
using test::ToolResult;
using test::Utf8Name;
using test::WriteFileBytes;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The built launcher.exe, the only file that the tool takes as --launcher.
const std::string& PlainLauncher() {
  // Read once, at the first call, and kept until the process ends, so the reference stays valid
  // for default arguments and for tables that hold its address.
  static const std::string bytes =
      ReadExistingFile(BuildFile("launcher/launcher.exe"));
  return bytes;
}

// Fields of the PE header, by their offset from its start.
constexpr size_t kMachineField = 4;
// The 4 bytes are the PE signature, after which the COFF header starts; the characteristics are
// its last field, at 18 of its 20 bytes.
constexpr size_t kCharacteristicsField = 4 + 18;
// Past the signature and the whole COFF header, at offset 68 of the optional header: 4 + 20 + 68 =
// 92.
constexpr size_t kSubsystemField = 4 + 20 + 68;

// The built launcher with the 16-bit field at `offset` after the start of
// its PE header set to `value`.
std::string PatchedLauncher(size_t offset, uint16_t value) {
  // Works on a copy, because PlainLauncher hands out the one shared string.
  std::string bytes = PlainLauncher();
  // The DOS header holds the PE header's offset at 0x3C. Two of its bytes are read, enough for a
  // header that starts below 64 KiB. The casts keep a byte such as 0xF8 from being sign-extended
  // where char is signed, which would spoil the bits above it.
  const size_t header = static_cast<uint8_t>(bytes[0x3C]) |
                        static_cast<uint8_t>(bytes[0x3D]) << 8;
  // Exactly two bytes are overwritten, low byte first, so the file keeps its size and its other
  // fields. The checksum is not computed anew: these rows are about the one field they change.
  bytes[header + offset] = static_cast<char>(value & 0xFF);
  bytes[header + offset + 1] = static_cast<char>(value >> 8);
  return bytes;
}

// The built launcher with every UTF-16 `from` replaced by `to`, a text of
// the same length.
std::string LauncherWithText(std::u16string_view from, std::u16string_view to) {
  // Version resources store text as little-endian UTF-16, so the search needs the low byte of each
  // unit first. No NUL is added, which lets `from` match inside a longer text too.
  const auto bytes_of = [](std::u16string_view text) {
    std::string bytes;
    for (const char16_t unit : text) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
  };
  std::string launcher = PlainLauncher();
  const std::string old_bytes = bytes_of(from);
  // The next search starts one byte further on, so a replacement is not found again at its own
  // place. With texts of equal length nothing behind them moves, and the offsets and node lengths
  // in the file stay right.
  for (size_t at = launcher.find(old_bytes); at != std::string::npos;
       at = launcher.find(old_bytes, at + 1)) {
    launcher.replace(at, old_bytes.size(), bytes_of(to));
  }
  return launcher;
}

// The built launcher with the version-resource node whose key is `key` of
// length 0, which no node can have: it holds at least its three fields.
std::string LauncherWithEmptyVersionNode(std::u16string_view key) {
  // The search runs over raw bytes, so the key is spelled as it lies in the file, two bytes for
  // each unit. The key has to occur in the launcher, and its first occurrence has to be the
  // node's.
  std::string key_bytes;
  for (const char16_t unit : key) {
    key_bytes += static_cast<char>(unit & 0xFF);
    key_bytes += static_cast<char>(unit >> 8);
  }
  std::string launcher = PlainLauncher();
  // The key follows the node's length, value length and type fields.
  const size_t node = launcher.find(key_bytes) - 6;
  // Both bytes of the 16-bit length become 0. The walk over the siblings adds a node's length to
  // reach the next one, so with 0 it would stay where it is; HasVersionString gives up on such a
  // child instead.
  launcher[node] = '\0';
  launcher[node + 1] = '\0';
  return launcher;
}

// A plain launcher with `block` appended, as the launcher reads it.
std::string CopyWith(const std::string& block) {
  // The length field counts the block alone, not its own 8 bytes. The block goes in as given, with
  // no padding and no closing NUL, so that tests can also build copies which the tool itself would
  // not write.
  return PlainLauncher() + block +
         core::EncodeLengthField(static_cast<int64_t>(block.size()));
}

// The copy that write makes of `block`: NUL bytes in front of it bring the
// copy's size to a multiple of 8.
std::string WrittenCopy(const std::string& block) {
  // The 8 is the length field at the end. If the unpadded size leaves 3 over a multiple of 8, 5
  // NUL bytes are added; if it leaves 0, the outer remainder turns 8 into 0. The padding goes
  // through CopyWith as part of the block, so the length field counts it. Signing pads a file to a
  // multiple of 8, so a copy of such a size gets nothing between its length field and a
  // certificate table.
  const size_t unpadded = PlainLauncher().size() + block.size() + 8;
  return CopyWith(std::string((8 - unpadded % 8) % 8, '\0') + block);
}

// Little-endian `value` into the 4 bytes at `at` of `bytes`.
void SetU32(std::string* bytes, size_t at, uint32_t value) {
  // Overwrites in place and never grows the string: the four bytes from `at` on have to exist
  // already.
  for (size_t i = 0; i < 4; ++i) {
    (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
  }
}

// `launcher` as signing leaves it: `padding` zero bytes and a certificate
// table after it (no real signature: the maker checks none), the security
// directory naming the table, the checksum computed anew.
std::string SignedLauncher(size_t padding,
                           const std::string& launcher = PlainLauncher()) {
  const std::string table = "\x10\x00\x00\x00\x00\x02\x02\x00certific"s;
  std::string bytes = launcher + std::string(padding, '\0') + table;
  // Signing changes fields of the headers but moves none, so the offsets read here hold for all
  // the writes below.
  const core::PeHeaders headers = core::ReadPeHeaders(bytes);
  // A directory entry is 8 bytes, the address and then the size, so the end of the entry less 8 is
  // where it starts.
  const size_t directory = headers.optional_header +
                           core::PeDirectoryEnd(core::kSecurityDirectory) - 8;
  // In the security directory the address is a plain file offset, unlike in the other directories,
  // since a certificate table is not loaded into memory. The table ends the file, so it starts at
  // the file's size less its own.
  SetU32(&bytes, directory, static_cast<uint32_t>(bytes.size() - table.size()));
  SetU32(&bytes, directory + 4, static_cast<uint32_t>(table.size()));
  const size_t checksum = headers.optional_header + core::kPeChecksumField;
  // Must come after the directory is set: the checksum covers those bytes and the appended table.
  // RemoveSignature therefore cannot keep it and has to work out what stood there before.
  SetU32(&bytes, checksum, core::PeChecksum(bytes, checksum));
  return bytes;
}

// The least set of entries that a launcher of this type starts with, on which the tables below
// build by taking away or adding one. Their order matters to the expected messages: Write puts
// them from argument 6 on, so workspace_name is argument 7, and an entry added to the five of Bash
// or Python is argument 11.
std::vector<std::string> ValidEntries(const std::string& type) {
  std::vector<std::string> entries = {
      "binary_type=" + type, "workspace_name=ws", "symlink_runfiles_enabled=0"};
  // A type other than Bash or Python gets Java's four keys, which makes seven entries in all,
  // arguments 6 to 12.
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

// The separator goes in front of an entry once there is text before it, so none follows the last.
// Callers that need a closing NUL or line feed append it themselves.
std::string Joined(const std::vector<std::string>& entries,
                   const std::string& separator) {
  std::string text;
  for (const std::string& entry : entries) {
    text += (text.empty() ? "" : separator) + entry;
  }
  return text;
}

// `text` with its carriage returns and line feeds visible, for a trace.
std::string QuotedForTrace(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  }
  return out;
}

// The "=" belongs to the comparison, so a longer key that begins with `key` is left alone. The
// vector comes by value, which keeps the caller's list whole; a key that is not there changes
// nothing.
std::vector<std::string> Without(std::vector<std::string> entries,
                                 const std::string& key) {
  std::erase_if(entries, [&key](const std::string& entry) {
    return entry.starts_with(key + "=");
  });
  return entries;
}

// Adds at the end. Replacing an entry by Without and then With therefore moves it behind the
// others: a changed workspace_name of Bash is reported as argument 10, not 7.
std::vector<std::string> With(std::vector<std::string> entries,
                              const std::vector<std::string>& more) {
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

// Gives each test a folder of its own that holds nothing but launcher.exe, and runs the tool on
// names in it. The exact folder listings in the tests rely on that start: a file they do not
// expect is one that the tool left behind.
class LauncherMakerTest : public ::testing::Test {
 protected:
  // The fixture is made anew for each test, so a test may overwrite launcher.exe, as the ones
  // about signed launchers do, without disturbing the next.
  LauncherMakerTest() {
    WriteFileBytes(folder_.path() / "launcher.exe", PlainLauncher());
  }

  ToolResult Run(const std::vector<std::string>& args) { return RunTool(args); }

  // write --launcher launcher.exe --output copy.exe, the entries from
  // argument 6 on, then the entries file e.txt with `file` when not empty.
  ToolResult Write(const std::vector<std::string>& entries,
                   const std::string& file = "") {
    // The five arguments before the entries fix the numbers in messages such as `argument 7`, so
    // adding an option here would shift the expected texts.
    std::vector<std::string> args = {"write", "--launcher",
                                     Name("launcher.exe"), "--output",
                                     Name("copy.exe")};
    args.insert(args.end(), entries.begin(), entries.end());
    // --entries comes behind the entries given as arguments. When these contain "--", `file` has
    // to stay empty, or the option would itself be taken for an entry. The file stays in the
    // folder afterwards and shows up in FolderContent.
    if (!file.empty()) {
      WriteFileBytes(folder_.path() / "e.txt", file);
      args.insert(args.end(), {"--entries", Name("e.txt")});
    }
    return Run(args);
  }

  // The UTF-8 name of `file` in the folder, as the tool takes it.
  std::string Name(std::string_view file) const {
    // The bytes are handed over as char8_t, which marks them as UTF-8; a path made from plain char
    // would be read in the code page on Windows.
    return Utf8Name(folder_.Join(std::u8string(file.begin(), file.end())));
  }
  fs::path Copy() const { return folder_.path() / "copy.exe"; }

  // The names in the folder, to see that no temporary file stays behind.
  std::vector<std::string> FolderContent() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder_.path())) {
      names.push_back(Utf8Name(item.path().filename()));
    }
    // A directory is iterated in no set order, so the names are sorted to be compared with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }

  test::ScopedTempDir folder_;
};

TEST_F(LauncherMakerTest, WritesTheEntriesInTheirOrderAfterThePlainLauncher) {
  // The first key would be read as three odd bytes and "bash_bin_path" if the mark were kept, and
  // the run would then be refused for the missing key.
  const std::string file =
      "\xEF\xBB\xBF"  // a byte order mark, not part of the first key
      "bash_bin_path=C:\\tools\\bash.exe\n"
      "bash_file_rlocationpath=ws/a b=c.sh";  // no line feed at the end
  // The arguments cover what must come through unchanged: an empty value, a tab, a line feed and a
  // letter of two bytes. The line feed is possible only because an argument, unlike a line of the
  // file, is not split.
  const ToolResult result = Write(
      {"binary_type=Bash", "workspace_name=", "symlink_runfiles_enabled=1",
       "x=tab\there, line\nfeed, \xC3\xA9"},
      file);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_THAT(result.out, IsEmpty());
  // Arguments come first and the file's lines after them, and the last line counts although
  // nothing ends it. The s suffix is needed, since a plain literal would stop at its first NUL
  // byte.
  EXPECT_EQ(ReadExistingFile(Copy()),
            WrittenCopy("binary_type=Bash\0workspace_name=\0"
                        "symlink_runfiles_enabled=1\0"
                        "x=tab\there, line\nfeed, \xC3\xA9\0"
                        "bash_bin_path=C:\\tools\\bash.exe\0"
                        "bash_file_rlocationpath=ws/a b=c.sh\0"s));
}

TEST_F(LauncherMakerTest, EntriesAfterDoubleDashMayBeginWithADash) {
  // Without the "--" the second of these would be the --launcher option given twice, and the first
  // an unknown option.
  const ToolResult result =
      Write(With(ValidEntries("Bash"), {"--", "-odd=1", "--launcher=x"}));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The NUL bytes on both sides show that each is an entry of its own and whole, and that the "--"
  // itself was not stored between them.
  EXPECT_THAT(ReadExistingFile(Copy()), HasSubstr("\0-odd=1\0--launcher=x\0"s));
}

TEST_F(LauncherMakerTest, MessagesNameWhereTheEntryCameFrom) {
  // "=x" is the second entry and so argument 7, and "y" is the second line of the file. Both
  // messages are expected from the same run, so a problem in the arguments must not hide one in
  // the file.
  const ToolResult result = Write({"binary_type=Bash", "=x"}, "a=1\ny\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err,
              HasSubstr("launcher-maker: error: argument 7 \"=x\": "));
  EXPECT_THAT(result.err, HasSubstr("launcher-maker: error: " + Name("e.txt") +
                                    ":2 \"y\": "));
}

// One run of write that must fail. The entries go on the command line and `file`, when not empty,
// through --entries.
struct RefusalCase {
  const char* name;
  std::vector<std::string> entries;
  std::string file;     // content of an entries file, when not empty
  std::string message;  // part of a line on standard error
};

// The rows are built before main runs, which is fine because they need no file. Texts with a NUL
// byte go through the entries file, since an argument ends at its first NUL. In the raw strings
// \x00 and \r are four and two visible characters, the form in which the tool quotes them. A value
// ending in "\r\r\n" loses one CRLF as its line end and keeps one carriage return, which is what
// the message names.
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
    {"line_numbers_count_comments_and_blank_lines", ValidEntries("Bash"),
     "a=1\n\n# c\ny\n", R"(e.txt:4 "y": no "="; an entry is KEY=VALUE)"},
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
     With(Without(ValidEntries("Python"), "binary_type"),
          {"binary_type=Python\r"}),
     "",
     R"(argument 10 "binary_type=Python\r": unknown binary_type "Python\r"; it must be exactly Java, Bash or Python (it ends with a carriage return, which the launcher does not strip))"},

    // Values that the launcher would not read as they were meant.
    {"carriage_return_that_a_crlf_line_end_leaves",
     Without(ValidEntries("Bash"), "workspace_name"), "workspace_name=ws\r\r\n",
     R"(:1 "workspace_name=ws\r": the value of "workspace_name" ends with a carriage return, which a line of an entries file cannot give: give it on the command line)"},
    {"carriage_return_at_the_end_of_a_file_after_a_crlf_line_end",
     Without(ValidEntries("Bash"), "workspace_name"), "workspace_name=ws\r\r",
     R"(:1 "workspace_name=ws\r": the value of "workspace_name" ends with a carriage return)"},
    {"path_that_is_not_utf8", Without(ValidEntries("Bash"), "bash_bin_path"),
     "bash_bin_path=C:/\xC3(/bash.exe\n",
     R"(:1 "bash_bin_path=C:/\xc3(/bash.exe": the value of "bash_bin_path" is not valid UTF-8, which the launcher reads as text)"},
    {"flag_that_is_not_utf8", Without(ValidEntries("Java"), "jvm_flags"),
     "x=1\njvm_flags=-D\xFF\n",
     R"(:2 "jvm_flags=-D\xff": the value of "jvm_flags" is not valid UTF-8, which the launcher reads as text)"},
    {"workspace_that_is_not_utf8",
     Without(ValidEntries("Bash"), "workspace_name"),
     "workspace_name=\xED\xA0\x80\n",  // a surrogate
     R"(:1 "workspace_name=\xed\xa0\x80": the value of "workspace_name" is not valid UTF-8)"},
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
    {"python_main_file_under_a_mistyped_key",
     With(Without(ValidEntries("Python"), "python_file_short_path"),
          {"python_file_shortpath=main.py"}),
     "",
     R"(a Python launcher without a python_file_short_path value needs it; argument 10 "python_file_shortpath=main.py" is not "python_file_short_path": did you mean it?)"},
    {"java_without_jvm_flags", Without(ValidEntries("Java"), "jvm_flags"), "",
     R"(missing key "jvm_flags" (JVM flags separated by tabs, may be empty): every Java launcher needs it)"},
};

// Checks both halves of a refusal: the reason, and the closing line that says nothing was written.
// The second would be of little use without the look at the folder, so the copy's absence is
// tested as well.
TEST_F(LauncherMakerTest, RefusesEntriesThatCannotLaunch) {
  for (const RefusalCase& refusal : kRefusals) {
    SCOPED_TRACE(refusal.name);
    // A row without file content passes no --entries, so an e.txt left by an earlier row plays no
    // part.
    const ToolResult result = Write(refusal.entries, refusal.file);
    EXPECT_EQ(result.exit_code, 1);
    // A part is enough here, because a run may report more than the row is about. The file name is
    // left out in front of ":1", as it lies in a folder that differs from run to run.
    EXPECT_THAT(result.err, HasSubstr(refusal.message));
    EXPECT_THAT(
        result.err,
        HasSubstr("launcher-maker: error: refused: nothing written to " +
                  Name("copy.exe") + "\n"));
    EXPECT_FALSE(fs::exists(Copy()));
  }
}

TEST_F(LauncherMakerTest, ReportsEveryRefusalOfARun) {
  // Four separate faults: an empty key, an entry without "=", a binary_type in the wrong case, and
  // the workspace_name that is not given. A tool that stopped at the first of them would make its
  // user run it once for each.
  const ToolResult result = Write({"=x", "y", "binary_type=bash"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err, HasSubstr(R"("=x": the key before "=" is empty)"));
  EXPECT_THAT(result.err, HasSubstr(R"("y": no "=")"));
  EXPECT_THAT(result.err, HasSubstr(R"(missing key "workspace_name")"));
  EXPECT_THAT(result.err, HasSubstr(R"(unknown binary_type "bash")"));
}

// One run of write that must succeed, with the warning it may give on the way.
struct AcceptedCase {
  const char* name;
  std::vector<std::string> entries;
  std::string file;
  std::string warning;  // part of the standard error; empty: none at all
};

// Some rows mirror refusals above. A carriage return at the end of workspace_name is refused from
// a file, where it is likely the rest of a line end, but only warned about as an argument; bytes
// that are not UTF-8 are refused in a key that the launcher reads as text and only warned about in
// "note". Java's seven entries put a replaced one at argument 12.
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
    {"value_with_a_carriage_return_on_the_command_line",
     With(Without(ValidEntries("Bash"), "workspace_name"),
          {"workspace_name=ws\r"}),
     "",
     R"(warning: argument 10 "workspace_name=ws\r": the value of "workspace_name" ends with a carriage return, which the launcher keeps as part of the value)"},
    {"value_that_is_not_utf8_of_a_key_that_the_launcher_ignores",
     ValidEntries("Bash"), "note=\xFFws\n",
     R"(:1 "note=\xffws": the value of "note" is not valid UTF-8; the launcher replaces the bad bytes with U+FFFD)"},
    {"comments_and_blank_lines_in_a_file",
     Without(ValidEntries("Bash"), "workspace_name"),
     "# the main workspace\n\n  \r\nworkspace_name=ws\n#\n", ""},
    {"key_that_the_launcher_does_not_read",
     With(ValidEntries("Bash"), {"bash_file=x"}), "",
     R"(warning: argument 11 "bash_file=x": the launcher reads no key "bash_file" and ignores it)"},

    // Values that the launcher reads otherwise than they look.
    {"flag_that_is_not_0_or_1",
     With(Without(ValidEntries("Bash"), "symlink_runfiles_enabled"),
          {"symlink_runfiles_enabled=true"}),
     "",
     R"(warning: argument 10 "symlink_runfiles_enabled=true": the value of "symlink_runfiles_enabled" is "true", neither 0 nor 1: the launcher takes only exactly 1 as yes, so it reads this as 0)"},
    {"class_path_with_linux_separators",
     With(Without(ValidEntries("Java"), "classpath"),
          {"classpath=lib/a.jar:lib/b.jar"}),
     "",
     R"(warning: argument 12 "classpath=lib/a.jar:lib/b.jar": the value of "classpath" has the entry "lib/a.jar:lib/b.jar" with ":" in it: the launcher separates class path entries by ";" only)"},
    {"jvm_flags_separated_by_a_blank",
     With(Without(ValidEntries("Java"), "jvm_flags"),
          {"jvm_flags=-Xmx1g -Dmode=prod"}),
     "",
     R"(warning: argument 12 "jvm_flags=-Xmx1g -Dmode=prod": the value of "jvm_flags" has the flag "-Xmx1g -Dmode=prod" with a blank in it: the launcher separates JVM flags by tabs only and passes this one whole)"},
    {"key_of_another_binary_type",
     With(ValidEntries("Python"), {"jvm_flags=-X"}), "",
     R"(warning: argument 11 "jvm_flags=-X": a Python launcher reads no key "jvm_flags" and ignores it; only a Java launcher reads it)"},
    {"key_close_to_a_known_one",
     With(ValidEntries("Python"), {"Use_Zip_Fle=1"}), "",
     R"(warning: argument 11 "Use_Zip_Fle=1": the launcher reads no key "Use_Zip_Fle" and ignores it; did you mean "use_zip_file"?)"},
};

// The exit status stays 0 with a warning, so a script that looks at the status alone goes on.
TEST_F(LauncherMakerTest, WritesEntriesThatCanLaunchAndWarnsAboutDoubtfulOnes) {
  for (const AcceptedCase& accepted : kAccepted) {
    SCOPED_TRACE(accepted.name);
    const ToolResult result = Write(accepted.entries, accepted.file);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // An empty `warning` asks for silence, not for just any text: HasSubstr with an empty string
    // would match whatever was printed.
    if (accepted.warning.empty()) {
      EXPECT_THAT(result.err, IsEmpty());
    } else {
      EXPECT_THAT(result.err, HasSubstr(accepted.warning));
    }
    EXPECT_TRUE(fs::exists(Copy()));
    // Without this the copy of one row would satisfy the existence check of the next.
    fs::remove(Copy());
  }
}

// --strict (or -Werror) makes each warning an error: nothing is written.
TEST_F(LauncherMakerTest, StrictRefusesWhatItWouldWarnAbout) {
  // Both spellings have to give the same text, and the closing line names --strict for either of
  // them.
  for (const std::string strict : {"--strict", "-Werror"}) {
    SCOPED_TRACE(strict);
    // The option stands among the entries and takes argument 11, so the doubtful entry is argument
    // 12: options count in the numbering although they are no entries. The text of the warning
    // stays, with "error" in place of "warning".
    ToolResult result = Write(With(ValidEntries("Bash"), {strict, "x=1"}));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err,
              "launcher-maker: error: argument 12 \"x=1\": the launcher reads "
              "no key \"x\" and ignores it\n"
              "launcher-maker: error: refused: nothing written to " +
                  Name("copy.exe") + " (--strict)\n");
    EXPECT_FALSE(fs::exists(Copy()));
    // The same option with nothing to warn about must change nothing, or strict runs could never
    // succeed.
    result = Write(With(ValidEntries("Bash"), {strict}));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.err, IsEmpty());
    EXPECT_TRUE(fs::exists(Copy()));
    fs::remove(Copy());
  }
}

TEST_F(LauncherMakerTest, LinesOfAnEntriesFileEndWithLfOrCrlf) {
  const std::vector<std::string> entries = ValidEntries("Java");
  // The form with plain line feeds is the reference. It is checked first, since a comparison with
  // a copy that was never written would say nothing.
  ASSERT_EQ(Write({}, Joined(entries, "\n") + "\n").exit_code, 0);
  const std::string from_lf = ReadExistingFile(Copy());
  // In turn: CRLF throughout, CRLF without a last line end, a file that stops between the last CR
  // and its LF, and LF lines of which the last ends with CRLF. In none of them may a carriage
  // return become part of a value.
  for (const std::string& file :
       {Joined(entries, "\r\n") + "\r\n", Joined(entries, "\r\n"),
        Joined(entries, "\r\n") + "\r", Joined(entries, "\n") + "\r\n"}) {
    SCOPED_TRACE(QuotedForTrace(file));
    const ToolResult result = Write({}, file);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_THAT(result.err, IsEmpty());
    // Each round has to produce the same bytes again. jvm_flags is the last entry, so a carriage
    // return left over at the end of the file would show up in its value.
    EXPECT_EQ(ReadExistingFile(Copy()), from_lf);
  }
}

// What PowerShell 5's ">" and Out-File write by default.
TEST_F(LauncherMakerTest, RefusesAnEntriesFileInUtf16WithOneError) {
  // The little-endian byte order mark. The entries are plain ASCII, so a zero byte after each
  // character makes exact UTF-16 of them.
  std::string utf16 = "\xFF\xFE";
  for (const char c : Joined(ValidEntries("Bash"), "\r\n")) utf16 += {c, '\0'};
  // Once with the mark and once without its two bytes, in which case the tool has to know the
  // encoding from the text itself.
  for (const std::string& file : {utf16, utf16.substr(2)}) {
    SCOPED_TRACE(file.size());
    const ToolResult result = Write({}, file);
    EXPECT_EQ(result.exit_code, 1);
    // The whole of standard error is compared, because read as UTF-8 this file has a NUL byte in
    // each line and would give a complaint for each instead of the one that helps.
    EXPECT_EQ(result.err, "launcher-maker: error: " + Name("e.txt") +
                              " is UTF-16 text; an entries file is UTF-8: "
                              "convert it (iconv -f UTF-16 -t UTF-8), or "
                              "write it in UTF-8 (PowerShell: Out-File "
                              "-Encoding utf8)\n");
    EXPECT_FALSE(fs::exists(Copy()));
  }
}

TEST_F(LauncherMakerTest, RefusedOrFailedRunLeavesTheTargetAsItWas) {
  // A block of 6 bytes, the NUL included, which is the number in the messages below.
  const std::string old_copy = CopyWith("old=1\0"s);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  WriteFileBytes(folder_.path() / "a-copy.exe", old_copy);
  // 6 bytes of block and 8 of length field follow the launcher; 2 more make 16, as signing pads
  // when the launcher's own size is a multiple of 8. The signed copy has to be recognised as a
  // copy, not refused as a signed launcher that cannot be recovered.
  WriteFileBytes(folder_.path() / "signed-copy.exe",
                 SignedLauncher(2, old_copy));
  const std::vector<std::string> valid = ValidEntries("Bash");
  // The same valid entries go with each doubtful launcher, so that the launcher is the one thing
  // to refuse.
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
           " is already a launcher copy with 6 bytes of launch data; give the "
           "plain launcher.exe"},
      {"launcher_that_is_a_signed_copy", args(Name("signed-copy.exe")),
       Name("signed-copy.exe") +
           " is already a launcher copy with 6 bytes of launch data; give the "
           "plain launcher.exe"},
      {"launcher_that_is_a_text_file", args(Name("e.txt")),
       Name("e.txt") +
           " is not a Windows program; give the plain launcher.exe"},
  };
  // The rows above hold just the name, so it is enough that the file exists before the loop runs
  // them. It has to be there from the first round on, as each round compares the whole folder.
  WriteFileBytes(folder_.path() / "e.txt", "a=1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Put back before each run, so that a row which damaged the target would not make the
    // following ones fail too.
    WriteFileBytes(Copy(), old_copy);
    const ToolResult result = Run(c.args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(result.err, HasSubstr(c.message));
    EXPECT_EQ(ReadExistingFile(Copy()), old_copy);
    // The three input files, the launcher and the old copy, and nothing more: a temporary file
    // that a failed run forgot would be a sixth name.
    EXPECT_EQ(FolderContent(),
              (std::vector<std::string>{"a-copy.exe", "copy.exe", "e.txt",
                                        "launcher.exe", "signed-copy.exe"}));
  }
}

// Signing everything in dist/ signs launcher.exe too: its copies are made
// from the image that was signed, to be signed themselves after.
TEST_F(LauncherMakerTest, MakesTheCopyOfASignedLauncherFromItsUnsignedImage) {
  // Made from the plain launcher first, as the bytes that each signed one has to lead to.
  ASSERT_EQ(Write(ValidEntries("Bash")).exit_code, 0);
  const std::string unsigned_copy = ReadExistingFile(Copy());
  // The least and the greatest padding that is accepted, and one between. RemoveSignature finds
  // the end of the image from the section table, so the zero bytes go away with the certificate
  // table and do not end up in the copy.
  for (const size_t padding : {0, 1, 7}) {
    SCOPED_TRACE(padding);
    // The old copy has the right bytes already and would hide a run that wrote nothing.
    fs::remove(Copy());
    // Takes the place of launcher.exe in the folder, the name that Write passes on.
    WriteFileBytes(folder_.path() / "launcher.exe", SignedLauncher(padding));
    const ToolResult result = Write(ValidEntries("Bash"));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err,
              "launcher-maker: note: " + Name("launcher.exe") +
                  " is signed: the copy is made from its unsigned image; "
                  "sign the copies after they are made, since a signature "
                  "does not cover launch data appended after it\n");
    // Equality with the copy of the plain launcher means that the security directory is zero again
    // and the checksum is the earlier one, not merely that the table was cut off.
    EXPECT_EQ(ReadExistingFile(Copy()), unsigned_copy);
    // A copy that still named a certificate table would be a signed one to show; the empty
    // standard error confirms that nothing about it is left to remark on.
    const ToolResult shown = Run({"show", Name("copy.exe")});
    EXPECT_EQ(shown.exit_code, 0);
    EXPECT_THAT(shown.err, IsEmpty());
  }
}

TEST_F(LauncherMakerTest, RefusesASignedLauncherWhoseImageCannotBeRecovered) {
  // The padding starts here in each signed launcher that is made from the plain one.
  const size_t end = PlainLauncher().size();
  std::string padding_not_zero = SignedLauncher(4);
  // The third of four padding bytes. Their number is fine, so it is the check for zero bytes that
  // must catch this.
  padding_not_zero[end + 2] = 'x';
  std::string table_inside_the_sections = SignedLauncher(0);
  const core::PeHeaders headers = core::ReadPeHeaders(PlainLauncher());
  const size_t directory = headers.optional_header +
                           core::PeDirectoryEnd(core::kSecurityDirectory) - 8;
  // The table is said to start 8 bytes before the sections end, and its size is raised by the same
  // 8. Start and size then still add up to the file's size, so the check that the table ends the
  // file passes and the next one, on its place behind the sections, has to refuse.
  SetU32(&table_inside_the_sections, directory, end - 8);
  SetU32(&table_inside_the_sections, directory + 4,
         static_cast<uint32_t>(table_inside_the_sections.size() - end + 8));
  // A launcher that write takes unsigned, but not the one it was built with.
  std::string of_another_build = PlainLauncher();
  // The letter m of "mode" in the message of the DOS stub. It lies in no field that signing
  // changes and in none that the launcher is recognised by, so the file looks like the launcher
  // and differs just in its SHA-256.
  of_another_build[of_another_build.find("DOS mode") + 4] = 'M';
  const struct {
    const char* name;
    std::string launcher;
    std::string problem;
  } kCases[] = {
      {"bytes_after_the_table", SignedLauncher(0) + "appended",
       "its certificate table does not end the file"},
      {"eight_bytes_of_padding", SignedLauncher(8),
       "its certificate table does not follow its sections with 0 to 7 zero "
       "bytes between them"},
      {"padding_that_is_not_zero", padding_not_zero,
       "its certificate table does not follow its sections"},
      {"table_inside_the_sections", table_inside_the_sections,
       "its certificate table does not follow its sections"},
      {"launcher_of_another_build", SignedLauncher(0, of_another_build),
       "what signing left of the launcher is not the launcher.exe that this "
       "launcher-maker was built with"},
  };
  // Each launcher breaks one condition and keeps those that are tested before it, so that the
  // message names that one. 8 bytes of padding are one more than signing ever needs to reach a
  // multiple of 8.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(folder_.path() / "launcher.exe", c.launcher);
    const ToolResult result = Write(ValidEntries("Bash"));
    EXPECT_EQ(result.exit_code, 1);
    // The text stops behind the problem without its closing bracket, since two rows give just the
    // start of a longer message; the advice that follows is looked for separately.
    EXPECT_THAT(result.err,
                HasSubstr("launcher-maker: error: " + Name("launcher.exe") +
                          " is signed, but its unsigned image cannot be "
                          "recovered exactly (" +
                          c.problem));
    EXPECT_THAT(result.err,
                HasSubstr("): give the unsigned launcher.exe, and sign the "
                          "copies after they are made\n"));
    EXPECT_FALSE(fs::exists(Copy()));
  }
}

TEST_F(LauncherMakerTest, ReplacesAnExistingTargetWhole) {
  // The old block is far longer than the new one. Writing over it without cutting the file would
  // leave some of its 5000 letters behind the new data, and the old length field at the end.
  WriteFileBytes(Copy(), CopyWith(std::string(5000, 'o') + "=1\0"s));
  const ToolResult result = Write(ValidEntries("Bash"));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The last bytes have to be the new length field, as that is where the launch data is read from;
  // a comparison of the whole file covers it.
  EXPECT_EQ(ReadExistingFile(Copy()),
            WrittenCopy("binary_type=Bash\0workspace_name=ws\0"
                        "symlink_runfiles_enabled=0\0bash_bin_path=bash\0"
                        "bash_file_rlocationpath=ws/run.sh\0"s));
  EXPECT_EQ(FolderContent(),
            (std::vector<std::string>{"copy.exe", "launcher.exe"}));
}

// The new copy takes the name; the old file is never written to, so that
// another name for it (or a program running from it) keeps its bytes.
TEST_F(LauncherMakerTest, ReplacementLeavesTheOldFileAsItWas) {
  const std::string old_copy = CopyWith("old=1\0"s);
  WriteFileBytes(Copy(), old_copy);
  const fs::path old_file = folder_.path() / "old-link.exe";
  // A second name for the same file, not a copy of it. Were the tool to open copy.exe and write
  // into it, the change would show under this name as well.
  fs::create_hard_link(Copy(), old_file);
  const ToolResult result = Write(ValidEntries("Bash"));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The old bytes under the link and the new ones under copy.exe can only both be there if the
  // name now belongs to another file.
  EXPECT_EQ(ReadExistingFile(old_file), old_copy);
  EXPECT_EQ(ReadExistingFile(Copy()),
            WrittenCopy("binary_type=Bash\0workspace_name=ws\0"
                        "symlink_runfiles_enabled=0\0bash_bin_path=bash\0"
                        "bash_file_rlocationpath=ws/run.sh\0"s));
  EXPECT_EQ(FolderContent(), (std::vector<std::string>{
                                 "copy.exe", "launcher.exe", "old-link.exe"}));
}

// Writing fails part-way on Linux, the rename fails on Windows: either way
// the name keeps the old copy and no temporary file stays.
TEST_F(LauncherMakerTest, FailedReplacementLeavesTheOldBytesUnderTheName) {
  const std::string old_copy = CopyWith("old=1\0"s);
  WriteFileBytes(Copy(), old_copy);
  // The entries and the launcher are valid, so the run gets as far as the replacement and fails
  // nowhere else.
  const ToolResult result = RunToolWhoseReplacementFails(
      With({"write", "-l", Name("launcher.exe"), "-o", Name("copy.exe")},
           ValidEntries("Bash")),
      Copy());
  EXPECT_EQ(result.exit_code, 1);
  // Ends at "cannot " because the step that fails differs between the systems, and its name with
  // it.
  EXPECT_THAT(result.err, HasSubstr("launcher-maker: error: cannot write " +
                                    Name("copy.exe") + ": cannot "));
  EXPECT_EQ(ReadExistingFile(Copy()), old_copy);
  // The new file is made beside the target, so this folder is where a forgotten one would lie.
  EXPECT_EQ(FolderContent(),
            (std::vector<std::string>{"copy.exe", "launcher.exe"}));
}

TEST_F(LauncherMakerTest, TargetThatCannotBeReplacedStaysAndLeavesNoFile) {
  // The file put inside it lets the test see that the folder was not emptied or replaced.
  fs::create_directory(Copy());  // a folder where the copy should go
  WriteFileBytes(Copy() / "inside.txt", "kept");
  ToolResult result = Write(ValidEntries("Bash"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "launcher-maker: error: " + Name("copy.exe") +
                            " is a folder, not a regular file: it is left as "
                            "it is; write the copy to a file, or to standard "
                            "output with -o -\n");
  EXPECT_EQ(ReadExistingFile(Copy() / "inside.txt"), "kept");
  EXPECT_EQ(FolderContent(),
            (std::vector<std::string>{"copy.exe", "launcher.exe"}));

  // Here the folder of the target does not exist. The entries are fine, so the run fails when it
  // wants to create the new file beside copy.exe, and the message says that rather than blaming
  // the target.
  result = Run(
      With({"write", "-l", Name("launcher.exe"), "-o", Name("nosuch/copy.exe")},
           ValidEntries("Bash")));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err, HasSubstr("launcher-maker: error: cannot write " +
                                    Name("nosuch/copy.exe") +
                                    ": cannot create a new file beside it: "));
}

#ifndef _WIN32
// Linux only: devices, pipes and symbolic links on Windows need privileges
// or names that tests cannot count on; the folder above runs on both.
TEST_F(LauncherMakerTest, RefusesAnOutputThatIsNotARegularFile) {
  fs::create_directory(folder_.path() / "dir");
  // One link leads to a device and one to a folder: the tool has to judge what the name leads to,
  // not the link itself.
  fs::create_symlink("/dev/null", folder_.path() / "null-link");
  fs::create_symlink(folder_.path() / "dir", folder_.path() / "dir-link");
  // Nobody reads from this pipe, and opening such a pipe for writing waits for a reader. A tool
  // that opened its output before looking at its kind would hang here.
  ASSERT_EQ(mkfifo((folder_.path() / "fifo").c_str(), 0600), 0);
  const struct {
    std::string output;
    std::string what;
  } kCases[] = {
      {"/dev/null", "a device"},
      {Name("null-link"), "a device"},
      {Name("dir-link"), "a folder"},
      {Name("fifo"), "a pipe"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.output);
    const ToolResult result =
        Run(With({"write", "-l", Name("launcher.exe"), "-o", c.output},
                 ValidEntries("Bash")));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "launcher-maker: error: " + c.output + " is " +
                              c.what +
                              ", not a regular file: it is left as it "
                              "is; write the copy to a file, or to standard "
                              "output with -o -\n");
  }
  // is_symlink looks at the link itself, so these lines fail if the name was taken over by a
  // regular file. A new file renamed onto the name would do just that.
  EXPECT_TRUE(fs::is_symlink(folder_.path() / "null-link"));
  EXPECT_TRUE(fs::is_symlink(folder_.path() / "dir-link"));
  EXPECT_TRUE(fs::is_fifo(folder_.path() / "fifo"));
  // A link to a regular file is replaced, as before.
  fs::create_symlink(folder_.path() / "launcher.exe",
                     folder_.path() / "file-link");
  ASSERT_EQ(
      Run(With({"write", "-l", Name("launcher.exe"), "-o", Name("other.exe")},
               ValidEntries("Bash")))
          .exit_code,
      0);
}

TEST_F(LauncherMakerTest, AClosedPipeEndsTheRunWithOneAndNoMessage) {
  // The show run in the loop needs a copy to print.
  ASSERT_EQ(Write(ValidEntries("Bash")).exit_code, 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // With the reading end closed, a write to the other end fails with a broken pipe, as when the
  // program behind a shell's | has ended.
  close(ends[0]);
  // RunToolInto takes a path to write to, and this one names the pipe's open end. It works only as
  // long as that descriptor stays open, so it is closed after the loop.
  const std::string write_end = "/proc/self/fd/" + std::to_string(ends[1]);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"show", Name("copy.exe")},
        std::vector<std::string>{"--help"},
        With({"write", "-l", Name("launcher.exe"), "-o", "-"},
             ValidEntries("Bash"))}) {
    SCOPED_TRACE(args[0]);
    const ToolResult result =
        test::RunToolInto(args, write_end.c_str(), nullptr);
    // Exit status 1 tells a script that the output is not complete, while standard error stays
    // empty: a reader that stops early is ordinary and not worth a message. A full device, tested
    // further below, does get one.
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "");
  }
  close(ends[1]);
}
#endif

// "-" is standard input for entries and for show, standard output for the
// copy, which then comes alone and byte for byte.
TEST_F(LauncherMakerTest, StandardStreams) {
  const std::vector<std::string> entries = ValidEntries("Java");
  // Joined puts a NUL between the entries, and the one added closes the last, as write does.
  const std::string copy = WrittenCopy(Joined(entries, "\0"s) + "\0"s);
  ToolResult result =
      Run(With({"write", "-l", Name("launcher.exe"), "-o", "-"}, entries));
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_THAT(result.err, IsEmpty());
  // Compared inside EXPECT_TRUE so that a failure does not print two whole programs. A message or
  // a line end mixed into the output would make the bytes differ.
  EXPECT_TRUE(result.out_bytes == copy) << "the copy on standard output";
  // A tool that took "-" for a file name would have created this in the working directory.
  EXPECT_FALSE(fs::exists("-"));

  // Other line ends than the arguments and another way in, yet the copy has to be the same.
  WriteFileBytes(folder_.path() / "e.txt", Joined(entries, "\r\n"));
  result = test::RunToolWithInput(
      {"write", "-l", Name("launcher.exe"), "-o", Name("copy.exe"), "-f", "-"},
      folder_.path() / "e.txt");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(ReadExistingFile(Copy()), copy);

  // There is no file name to show, so the JSON carries "-" in its place.
  result = test::RunToolWithInput({"show", "--json", "-"}, Copy());
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("\"file\": \"-\""));
  WriteFileBytes(folder_.path() / "copy.json", result.out);
  // The way back: what show printed is the input of write, through standard input as well. Equal
  // bytes mean that no entry was lost, reordered or changed on the round trip.
  result = test::RunToolWithInput({"write", "-l", Name("launcher.exe"), "-o",
                                   Name("again.exe"), "--entries-json", "-"},
                                  folder_.path() / "copy.json");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(ReadExistingFile(folder_.path() / "again.exe"), copy);
}

TEST_F(LauncherMakerTest, ShowsEachEntryOnALineOfItsOwn) {
  // These lines are expected unquoted, as they were given; the entries after them try out the
  // quoting one reason at a time.
  const std::string needed = Joined(ValidEntries("Bash"), "\n") + "\n";
  // Goes through CopyWith, since some of these bytes are awkward to pass as arguments. The path
  // tests what needs no quotes: backslashes, a blank inside and valid UTF-8 beyond ASCII.
  WriteFileBytes(Copy(), CopyWith(Joined(ValidEntries("Bash"), "\0"s) +
                                  "\0"
                                  "empty=\0"
                                  "path=C:\\a b\\\xC3\xA9\xE4\xB8\xAD.sh\0"
                                  "flags=-Xss2m\t-Dk=v\0"
                                  "lines=one\ntwo\r\n\0"
                                  "quoted=\"x\"\0"
                                  "padded= x \0"
                                  "leading= x\0"
                                  "trailing=x \0"
                                  "bytes=\x01\x7F\xFF\0"
                                  "tab\tkey=1\0"s));
  const ToolResult result = Run({"show", Name("copy.exe")});
  EXPECT_EQ(result.exit_code, 0);
  // Warnings are expected, as the launcher reads no key such as "empty"; they leave the exit
  // status at 0.
  EXPECT_THAT(result.err, Not(HasSubstr("error:")));
  // Quotes appear for tabs, line ends, quotation marks, a blank at either end, control bytes and
  // bytes that are not UTF-8. That keeps each entry on one line and makes a blank at the end
  // visible. Key and value are judged apart: the key with a tab is quoted and its value 1 is not.
  EXPECT_EQ(result.out, needed +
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
                            R"(leading=" x")"
                            "\n"
                            R"(trailing="x ")"
                            "\n"
                            R"(bytes="\x01\x7f\xff")"
                            "\n"
                            R"("tab\tkey"=1)"
                            "\n");
}

TEST_F(LauncherMakerTest, ShowsWhatTheToolWrote) {
  // The value holds a second "=", so the entry has to be split at the first. The tab and the line
  // feed then force quotes around the value, inside which the letter of two bytes stays as it is.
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

// `text` as a JSON string, for the names of the tests' files and the
// messages about them.
std::string JsonName(const std::string& text) {
  // Escapes quotation marks and backslashes only, so `text` must hold no control characters. The
  // messages meet this because they have escaped their own: a tab is already the two characters \t
  // there and becomes \\t here.
  std::string json = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') json += '\\';
    json += c;
  }
  return json + "\"";
}

TEST_F(LauncherMakerTest, ShowsAsJsonWhatWriteTakesBack) {
  // Bytes that are not UTF-8 come from a file: Windows takes arguments as
  // UTF-16.
  ASSERT_EQ(Write(With(ValidEntries("Java"), {"k=a \"b\"\tc\\d\ne"}),
                  "note=\xFF\x01\n")
                .exit_code,
            0);
  const std::string copy = Name("copy.exe");
  // The seven entries of Java come first, so "k" is entry 8 and "note", which came from the file,
  // is entry 9.
  const ToolResult shown = Run({"show", "--json", copy});
  EXPECT_EQ(shown.exit_code, 0);
  // The warnings are in the JSON itself, and repeating them here would give a program two places
  // to look.
  EXPECT_THAT(shown.err, IsEmpty());
  // JSON text cannot hold the byte FF, so that value is given as hexadecimal digits under another
  // name, value_hex. A reader has to look at the name to know how to take it.
  const std::string entries = R"(
    {"key": "binary_type", "value": "Java"},
    {"key": "workspace_name", "value": "ws"},
    {"key": "symlink_runfiles_enabled", "value": "0"},
    {"key": "java_bin_path", "value": "ws/jdk/bin/java.exe"},
    {"key": "java_start_class", "value": "pkg.Main"},
    {"key": "classpath", "value": "pkg/app.jar"},
    {"key": "jvm_flags", "value": "-Xss2m"},
    {"key": "k", "value": "a \"b\"\tc\\d\ne"},
    {"key": "note", "value_hex": "ff01"}
  ],)";
  // In the order of the entries, and for "note" two: the launcher ignores the key, and its value
  // is not UTF-8. Each message passes through JsonName, which escapes the quotes and backslashes a
  // second time.
  const std::string warnings =
      JsonName(
          copy +
          R"(: entry 8 "k=a \"b\"\tc\\d\ne": the launcher reads no key "k" and ignores it)") +
      ", " +
      JsonName(
          copy +
          R"(: entry 9 "note=\xff\x01": the launcher reads no key "note" and ignores it)") +
      ", " +
      JsonName(
          copy +
          R"(: entry 9 "note=\xff\x01": the value of "note" is not valid UTF-8; the launcher replaces the bad bytes with U+FFFD)");
  EXPECT_EQ(shown.out, "{\n  \"file\": " + JsonName(copy) +
                           ",\n  \"signed\": false,\n  \"entries\": [" +
                           entries +
                           "\n  \"starts\": true,\n  \"problems\": [],\n"
                           "  \"warnings\": [" +
                           warnings + "]\n}\n");
  WriteFileBytes(folder_.path() / "copy.json", shown.out);
  const ToolResult again =
      Run({"write", "-l", Name("launcher.exe"), "-o", Name("again.exe"),
           "--entries-json", Name("copy.json")});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  // Covers what the text form cannot hand back: the value of "note" has to return as the bytes FF
  // and 01, not as their digits.
  EXPECT_EQ(ReadExistingFile(folder_.path() / "again.exe"),
            ReadExistingFile(Copy()));
}

TEST_F(LauncherMakerTest, ShowsAsJsonWhatIsWrong) {
  // The first entry is well formed and the second has no "=", so reading stops in the middle of
  // the block.
  WriteFileBytes(Copy(), CopyWith("a=1\0xyz\0"s));
  const ToolResult shown = Run({"show", "--json", Name("copy.exe")});
  EXPECT_EQ(shown.exit_code, 1);
  EXPECT_THAT(shown.err, IsEmpty());
  // What was read before the fault is still listed. The problem goes into the JSON and not to
  // standard error, and "starts" is false along with the exit status of 1.
  EXPECT_EQ(shown.out, "{\n  \"file\": " + JsonName(Name("copy.exe")) +
                           ",\n  \"signed\": false,\n  \"entries\": [\n"
                           "    {\"key\": \"a\", \"value\": \"1\"}\n  ],\n"
                           "  \"starts\": false,\n  \"problems\": [" +
                           JsonName(Name("copy.exe") +
                                    " has malformed launch data: entry 2 "
                                    "\"xyz\" has no \"=\"") +
                           "],\n  \"warnings\": []\n}\n");
}

TEST_F(LauncherMakerTest, RefusesEntriesJsonThatIsNotShowsForm) {
  // One text that is not JSON at all, and one that is but whose entry has a key and no value.
  for (const std::string& json :
       {std::string("a=1\n"), std::string(R"({"entries": [{"key": "k"}]})")}) {
    SCOPED_TRACE(json);
    WriteFileBytes(folder_.path() / "e.json", json);
    const ToolResult result =
        Run({"write", "-l", Name("launcher.exe"), "-o", Name("copy.exe"),
             "--entries-json", Name("e.json")});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(result.err,
                HasSubstr("launcher-maker: error: " + Name("e.json") +
                          " holds no entries as show --json gives them: "));
    EXPECT_FALSE(fs::exists(Copy()));
  }
}

// One file given to show, with all that must come out of it on both streams.
struct ShowCase {
  const char* name;
  std::string file;
  int exit_code;
  std::string out;
  std::string err;  // the whole standard error after "launcher-maker: FILE "
};

// A function, not a table of constants: the rows read the built launcher.
std::vector<ShowCase> ShowCases() {
  // Several rows are not launchers at all, since launch data is found from the end of the file:
  // the last 8 bytes are the length field, and the block is that many bytes in front of it. "a=1"
  // with its NUL is 4 bytes, so a length of 5 is the smallest that reaches beyond them. Where an
  // entry is malformed, `out` still holds the ones before it.
  const std::vector<std::string> valid = ValidEntries("Bash");
  const std::string shown = Joined(valid, "\n") + "\n";
  return {
      {"plain_launcher", PlainLauncher(), 1, "",
       "has no launch data (its length field is 0): it is a plain launcher, "
       "not a copy"},
      {"dll", PatchedLauncher(kCharacteristicsField, 0x2022), 1, "",
       "has no launch data (its length field is 0): it is a DLL"},
      {"file_shorter_than_the_length_field", "abc", 1, "",
       "has malformed launch data: the file is 3 bytes long, too short for the "
       "8-byte length field"},
      {"negative_length",
       PlainLauncher() + "a=1\0"s + core::EncodeLengthField(-1), 1, "",
       "has malformed launch data: its length field holds -1, a negative "
       "length"},
      {"length_beyond_the_file", "a=1\0"s + core::EncodeLengthField(5), 1, "",
       "has malformed launch data: its length field holds 5, more than the 4 "
       "bytes in front of it"},
      {"entry_without_equal_sign", CopyWith("a=1\0xyz\0"s), 1, "a=1\n",
       R"(has malformed launch data: entry 2 "xyz" has no "=")"},
      {"entry_with_empty_key", CopyWith("=v\0"s), 1, "",
       R"(has malformed launch data: entry 1 "=v" has an empty key)"},
      {"key_twice", CopyWith("a=1\0b=2\0a=1\0"s), 1, "a=1\nb=2\n",
       R"(has malformed launch data: entry 3 repeats the key "a")"},
      {"nul_bytes_after_the_last_entry", CopyWith("a=1\0\0"s), 1, "a=1\n",
       "has malformed launch data: entry 2 is empty: NUL bytes follow the "
       "last entry, or the block holds nothing else"},
      {"nul_bytes_only", CopyWith("\0\0"s), 1, "",
       "has malformed launch data: entry 1 is empty: NUL bytes follow the "
       "last entry, or the block holds nothing else"},
      // An entry is quoted whole up to 60 bytes, and cut after them.
      {"entry_of_60_bytes_without_equal_sign", CopyWith(std::string(60, 'x')),
       1, "",
       "has malformed launch data: entry 1 \"" + std::string(60, 'x') +
           "\" has no \"=\""},
      {"entry_of_61_bytes_without_equal_sign", CopyWith(std::string(61, 'x')),
       1, "",
       "has malformed launch data: entry 1 \"" + std::string(60, 'x') +
           "\"... (61 bytes) has no \"=\""},
      {"long_entry_without_equal_sign", CopyWith(std::string(100000, 'x')), 1,
       "",
       "has malformed launch data: entry 1 \"" + std::string(60, 'x') +
           "\"... (100000 bytes) has no \"=\""},
      // What the launcher reads although the tool never writes it so.
      {"nul_bytes_before_and_between_entries",
       CopyWith("\0"s + Joined(valid, "\0\0\0"s) + "\0"s), 0, shown, ""},
      {"last_entry_without_nul", CopyWith(Joined(valid, "\0"s)), 0, shown, ""},
  };
}

TEST_F(LauncherMakerTest, ShowSaysWhenAFileHoldsNoOrMalformedLaunchData) {
  for (const ShowCase& show : ShowCases()) {
    SCOPED_TRACE(show.name);
    WriteFileBytes(Copy(), show.file);
    const ToolResult result = Run({"show", Name("copy.exe")});
    EXPECT_EQ(result.exit_code, show.exit_code);
    EXPECT_EQ(result.out, show.out);
    // Compared whole, so a malformed block gives this one line and no second complaint about the
    // keys that are missing as well. An empty `err` means that nothing at all may be printed.
    EXPECT_EQ(result.err, show.err.empty()
                              ? ""
                              : "launcher-maker: error: " + Name("copy.exe") +
                                    " " + show.err + "\n");
  }
}

// The length field is kept apart from the block, so that a row can give one that does not match.
struct JudgedShowCase {
  const char* name;
  std::string block;  // what follows the plain launcher, length field aside
  int64_t length;     // the length field
  std::string out;
  std::string problem;  // part of a line "launcher-maker: error: FILE: ..."
};

// Copies whose launch data splits into entries, but which the launcher
// refuses before it starts anything: show prints them and says why.
std::vector<JudgedShowCase> JudgedShowCases() {
  // Also ends with a NUL, as written copies do; without it the row with the short length would
  // test two things at once.
  const std::string bash = Joined(ValidEntries("Bash"), "\0"s) + "\0"s;
  const auto block = [](const std::vector<std::string>& entries) {
    return Joined(entries, "\0"s) + "\0"s;
  };
  const auto shown = [](const std::vector<std::string>& entries) {
    return Joined(entries, "\n") + "\n";
  };
  const auto length = [](const std::string& bytes) {
    return static_cast<int64_t>(bytes.size());
  };
  // Each of these lists leaves out or spoils one entry, for the launcher to miss exactly that.
  const std::vector<std::string> no_workspace =
      Without(ValidEntries("Python"), "workspace_name");
  const std::vector<std::string> no_class_path =
      Without(ValidEntries("Java"), "classpath");
  const std::vector<std::string> lower_case =
      With(Without(ValidEntries("Bash"), "binary_type"), {"binary_type=bash"});
  const std::vector<std::string> no_zip_choice =
      Without(ValidEntries("Python"), "python_file_short_path");
  // The replaced path moves to the end and is therefore entry 5 in the message.
  const std::vector<std::string> bad_path =
      With(Without(ValidEntries("Bash"), "bash_bin_path"),
           {"bash_bin_path=C:/\xFF"});
  // The block is counted back from the length field, so one byte less drops the "b" in front: the
  // first key reads "inary_type", and the launcher finds no binary_type. The expected output is
  // the usual one without its first character.
  return {
      // The length field one byte short: the block starts inside a key.
      {"length_one_byte_short", bash, length(bash) - 1,
       shown(ValidEntries("Bash")).substr(1),
       R"(missing key "binary_type" (the kind of program: Java, Bash or Python): every launcher needs it)"},
      {"no_workspace_name", block(no_workspace), length(block(no_workspace)),
       shown(no_workspace),
       R"(missing key "workspace_name" (the name of the main workspace): every launcher needs it)"},
      {"java_without_class_path", block(no_class_path),
       length(block(no_class_path)), shown(no_class_path),
       R"(missing key "classpath" (class path entries separated by ";", may be empty): every Java launcher needs it)"},
      {"python_without_main_file_nor_zip_choice", block(no_zip_choice),
       length(block(no_zip_choice)), shown(no_zip_choice),
       R"(missing key "use_zip_file")"},
      {"binary_type_in_lower_case", block(lower_case),
       length(block(lower_case)), shown(lower_case),
       R"(entry 5 "binary_type=bash": unknown binary_type "bash"; it must be exactly Java, Bash or Python (letter case counts: did you mean Bash?))"},
      {"path_that_is_not_utf8", block(bad_path), length(block(bad_path)),
       Joined(Without(ValidEntries("Bash"), "bash_bin_path"), "\n") +
           "\nbash_bin_path=\"C:/\\xff\"\n",
       R"(entry 5 "bash_bin_path=C:/\xff": the value of "bash_bin_path" is not valid UTF-8)"},
  };
}

TEST_F(LauncherMakerTest, ShowSaysWhyTheLauncherWouldRefuseACopy) {
  for (const JudgedShowCase& show : JudgedShowCases()) {
    SCOPED_TRACE(show.name);
    // The length comes from the row and not from the block's size, which is why CopyWith is not
    // used here.
    WriteFileBytes(Copy(), PlainLauncher() + show.block +
                               core::EncodeLengthField(show.length));
    const ToolResult result = Run({"show", Name("copy.exe")});
    EXPECT_EQ(result.exit_code, 1);
    // The entries are printed even though the copy is refused, so that one can see what is in it.
    EXPECT_EQ(result.out, show.out);
    EXPECT_THAT(result.err, HasSubstr("launcher-maker: error: " +
                                      Name("copy.exe") + ": " + show.problem));
    // The verdict has to be the last line, behind the problems and the warnings that led to it.
    EXPECT_THAT(result.err, ::testing::EndsWith(
                                "launcher-maker: error: " + Name("copy.exe") +
                                ": the launcher refuses this copy\n"));
  }
}

TEST_F(LauncherMakerTest, ShowOfAFileThatCannotBeRead) {
  const ToolResult result = Run({"show", Name("nosuch.exe")});
  EXPECT_EQ(result.exit_code, 1);
  // Stops at the file name, as what follows is the system's own reason.
  EXPECT_THAT(result.err, HasSubstr("launcher-maker: error: cannot read " +
                                    Name("nosuch.exe")));
}

// Status 2 sets a command line that makes no sense apart from 1, which means that the command was
// understood and failed.
TEST_F(LauncherMakerTest, BadUsageExitsWithTwo) {
  const std::string launcher = Name("launcher.exe");
  const std::string copy = Name("copy.exe");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // A value can be missing in two ways, at the end of the arguments or as nothing behind "=", and
  // both count. The options given twice mix the short with the long form and "=" with a separate
  // argument, as each pair sets the same option. A misspelt name gets a suggestion when a known
  // one is close, so --force gets none.
  const Case cases[] = {
      {{}, "no command given"},
      {{"make"}, "unknown command make"},
      {{"write", "-l", launcher, "-o", copy, "--force"},
       "unknown option --force"},
      {{"write", "--launchr", launcher, "-o", copy},
       "unknown option --launchr; did you mean --launcher?"},
      {{"write", "-l", launcher}, "write needs --output FILE"},
      {{"write", "-l", launcher, "-o"}, "-o needs a value"},
      {{"write", "--launcher=", "-o", copy}, "--launcher needs a value"},
      {{"write", "-l", launcher, "-o", copy, "--entries"},
       "--entries needs a value"},
      {{"write", "-l", launcher, "-l", launcher, "-o", copy},
       "--launcher given twice"},
      {{"write", "--output=" + copy, "--output", copy, "-l", launcher},
       "--output given twice"},
      {{"show"}, "show needs exactly one FILE"},
      {{"show", "--jsn", copy}, "unknown option --jsn; did you mean --json?"},
      {{"show", copy, copy}, "show needs exactly one FILE"},
  };
  for (const Case& c : cases) {
    // The rows have no names; the message tells them apart well enough.
    SCOPED_TRACE(c.message);
    const ToolResult result = Run(c.args);
    EXPECT_EQ(result.exit_code, 2);
    // The whole of standard error: one error and the hint, without the messages about missing
    // entries that these runs would otherwise earn too.
    EXPECT_EQ(result.err, "launcher-maker: error: " + c.message +
                              "\nTry 'launcher-maker --help'.\n");
    EXPECT_FALSE(fs::exists(Copy()));
  }
}

// The lines of `page` from the one that starts with `first` up to the blank
// line in front of `next`.
std::string PartOf(std::string_view page, std::string_view first,
                   std::string_view next) {
  // `first` has to be in the page, or substr throws because its start is out of range. If `next`
  // is not found after it, the part runs on to the end of the page.
  const size_t start = page.find(first);
  const size_t end = page.find("\n\n" + std::string(next), start);
  // The search for the end stops in front of two line feeds. One of them belongs to the last line
  // and is put back; the other is the blank line, which is left out.
  return std::string(page.substr(start, end - start)) + "\n";
}

TEST_F(LauncherMakerTest, HelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Taken from the page itself, so a change of its wording needs no change here as long as these
  // opening words stay.
  const std::string write_help =
      PartOf(kUsagePage, "launcher-maker write [--launcher FILE]",
             "launcher-maker show");
  const std::string show_help =
      PartOf(kUsagePage, "launcher-maker show [--json] [--strict] FILE\n",
             "Every message");
  // Help wins over what is wrong with the rest: "write -l x -h" names no output and a launcher
  // that is not there, and still prints its help with status 0.
  const Case cases[] = {
      {{"--help"}, kUsagePage},
      {{"-h"}, kUsagePage},
      {{"write", "--help"}, write_help},
      {{"write", "-l", "x", "-h"}, write_help},
      {{"show", "--help"}, show_help},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ToolResult result = Run(c.args);
    EXPECT_EQ(result.exit_code, 0);
    // The command's own part alone, not the whole page, and on standard output so that it can be
    // piped.
    EXPECT_EQ(result.out, c.out);
    EXPECT_THAT(result.err, IsEmpty());
  }
  // The page tells each command's exit status, show's 1 included.
  EXPECT_THAT(kUsagePage, HasSubstr("Exit status: 0 a copy that the launcher "
                                    "starts; 1 no launch data"));
}

// Three lines for scripts: the version, the commit (which
// source_commit_host_test checks against the checkout), and the launcher
// the tool was built with, as sha256sum prints it.
TEST_F(LauncherMakerTest, VersionNamesTheCommitAndTheLaunchersHash) {
  const ToolResult result = Run({"--version"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_THAT(result.err, IsEmpty());
  // Read line by line, because the commit in the middle is not known here and can only be matched
  // by its form.
  std::istringstream lines(result.out);
  std::string version, commit, launcher, more;
  std::getline(lines, version);
  std::getline(lines, commit);
  std::getline(lines, launcher);
  EXPECT_EQ(version, "launcher-maker " KILN_VERSION);
  // gtest's own regular expressions on Windows know no groups.
  EXPECT_TRUE(std::regex_match(
      commit, std::regex("commit ([0-9a-f]{40}(-dirty)?|unknown)")))
      << commit;
  // Two blanks between hash and name, which is how sha256sum separates them for a file read as
  // text. It is the hash of the launcher the tests use, so tool and launcher have to come from the
  // same build.
  EXPECT_EQ(launcher, Sha256Hex(PlainLauncher()) + "  launcher.exe");
  EXPECT_FALSE(std::getline(lines, more)) << more;
  // getline gives the same third line whether or not a line feed ends it, so the end is checked on
  // the output itself.
  EXPECT_TRUE(result.out.ends_with("\n"));
}

// Without --launcher the copy is made of the launcher.exe in the tool's own
// folder, where dist/ ships the two side by side.
TEST_F(LauncherMakerTest, LauncherDefaultsToTheOneBesideTheTool) {
  // Text in place of a launcher, so that a run which picks this file is sure to fail.
  const std::string not_a_launcher = "not a launcher";
  struct Case {
    const char* name;
    // A pointer, so that nullptr can stand for no file at all, which is another case than an empty
    // one.
    const std::string* beside;  // launcher.exe beside the tool, if any
    bool give_launcher;         // -l with the folder's plain launcher
    int exit_code;
    std::string err;  // what standard error holds, after the folder's name
  };
  const std::string none;
  // "given_launcher_wins" has a bad file beside the tool and a good one named by -l, and succeeds
  // only if the option is looked at first. The note about the default belongs to the last row,
  // where the user never named the file that the error is about.
  const Case cases[] = {
      {"plain_launcher_beside", &PlainLauncher(), false, 0, ""},
      {"given_launcher_wins", &not_a_launcher, true, 0, ""},
      {"other_file_beside", &not_a_launcher, false, 1,
       "launcher.exe is not a Windows program; give the plain launcher.exe\n"},
      {"nothing_beside", nullptr, false, 1,
       "launcher.exe: No such file or directory\nlauncher-maker: note: no "
       "--launcher given: the launcher.exe in the folder of launcher-maker "
       "is taken\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row has a folder of its own, so no launcher.exe of an earlier one lies beside the tool.
    const fs::path dist = folder_.path() / c.name;
    fs::create_directory(dist);
    const fs::path tool = dist / test::ToolUnderTest().filename();
    // The tool is copied because it looks in the folder it runs from. Its file name is kept, which
    // brings the .exe along on Windows.
    fs::copy_file(test::ToolUnderTest(), tool);
    if (c.beside != nullptr) WriteFileBytes(dist / "launcher.exe", *c.beside);
    const fs::path output = dist / "copy.exe";
    std::vector<std::string> args = {"write", "-o", Utf8Name(output)};
    // Names the launcher in the fixture's folder, one level above the tool, so the two candidates
    // are different files.
    if (c.give_launcher) args.insert(args.end(), {"-l", Name("launcher.exe")});
    const ToolResult result =
        test::RunToolAt(tool, With(args, ValidEntries("Bash")));
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    if (c.exit_code == 0) {
      EXPECT_THAT(result.err, IsEmpty());
      // Launch data follows the launcher, hence a comparison of the beginning.
      EXPECT_TRUE(ReadExistingFile(output).starts_with(PlainLauncher()));
    } else {
      EXPECT_THAT(result.err, ::testing::StartsWith("launcher-maker: error: "));
      // The path of the folder stands in front of "launcher.exe" and is left out, so the start and
      // the end of the message are tested apart.
      EXPECT_THAT(result.err, ::testing::EndsWith(c.err));
      EXPECT_FALSE(fs::exists(output));
    }
  }
}

#ifndef _WIN32
// A tool started through a symbolic link takes the launcher.exe beside its
// file, not beside the link: an installation links dist/'s tool into PATH.
TEST_F(LauncherMakerTest, DefaultLauncherIsBesideTheToolsFileNotItsLink) {
  const fs::path dist = folder_.path() / "dist";
  const fs::path bin = folder_.path() / "bin";
  fs::create_directory(dist);
  fs::create_directory(bin);
  fs::copy_file(test::ToolUnderTest(), dist / "launcher-maker");
  // Both folders hold a launcher.exe, but only the one beside the tool's real file is good. A tool
  // that looked beside the link would take the text file and refuse it, so success alone shows
  // which was read.
  WriteFileBytes(dist / "launcher.exe", PlainLauncher());
  WriteFileBytes(bin / "launcher.exe", "not a launcher");
  fs::create_symlink(dist / "launcher-maker", bin / "launcher-maker");
  const ToolResult result = test::RunToolAt(
      bin / "launcher-maker",
      With({"write", "-o", Name("copy.exe")}, ValidEntries("Bash")));
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(ReadExistingFile(Copy()).starts_with(PlainLauncher()));
}
#endif

// What a file given as --launcher is, when it is not the plain launcher.
struct LauncherRefusalCase {
  const char* name;
  std::string launcher;  // the file's bytes
  std::string what;      // follows "launcher-maker: error: FILE is "
};

// A function, because its rows read built programs, which must not happen before main starts.
std::vector<LauncherRefusalCase> LauncherRefusals() {
  const std::string not_the_launcher =
      "a 64-bit Windows console program, but not the launcher (its version "
      "resource does not name launcher.exe of the kiln native launchers)";
  // The headers are judged before the version resource and the launch data last, so each row
  // passes the checks that come before its own. "binary_type=Bash" has 16 bytes and its NUL makes
  // 17. In the last row the final 8 bytes of "signature" are read as a length field; the number
  // they give means nothing, so the expected text stops in front of it.
  return {
      {"zero_bytes", std::string(4096, '\0'), "not a Windows program"},
      {"empty_file", "", "not a Windows program"},
      {"linux_program",
       ReadExistingFile(BuildFile("maker/host/launcher-maker")),
       "not a Windows program"},
      {"damaged_mz", "XZ" + PlainLauncher().substr(2), "not a Windows program"},
      {"headers_cut_short", PlainLauncher().substr(0, 0x90),
       "not a Windows program (its headers are cut short)"},
      {"dll", ReadExistingFile(BuildFile("nativeplatform/nativeplatform.dll")),
       "a DLL"},
      {"launcher_marked_as_dll", PatchedLauncher(kCharacteristicsField, 0x2022),
       "a DLL"},
      {"program_for_32_bit_x86", PatchedLauncher(kMachineField, 0x014C),
       "a Windows program for another processor than 64-bit x86"},
      {"graphical_program", PatchedLauncher(kSubsystemField, 2),
       "a Windows program, but not a console program"},
      {"another_console_program",
       ReadExistingFile(BuildFile("maker/launcher-maker.exe")),
       not_the_launcher},
      {"launcher_of_another_name",
       LauncherWithText(u"launcher.exe", u"launchex.exe"), not_the_launcher},
      // A node that takes no room cannot be stepped over: refused, not
      // looped on.
      {"version_node_of_length_zero",
       LauncherWithEmptyVersionNode(u"StringFileInfo"), not_the_launcher},
      {"launcher_copy", CopyWith("binary_type=Bash\0"s),
       "already a launcher copy with 17 bytes of launch data"},
      {"launcher_with_something_appended", PlainLauncher() + "signature",
       "the launcher with something appended that is no launch data (its "
       "length field holds "},
  };
}

TEST_F(LauncherMakerTest, RefusesALauncherThatIsNotThePlainLauncher) {
  for (const LauncherRefusalCase& refusal : LauncherRefusals()) {
    SCOPED_TRACE(refusal.name);
    // Under a name of its own, which leaves the plain launcher.exe in the folder untouched.
    WriteFileBytes(folder_.path() / "given.exe", refusal.launcher);
    const ToolResult result =
        Run(With({"write", "-l", Name("given.exe"), "-o", Name("copy.exe")},
                 ValidEntries("Bash")));
    EXPECT_EQ(result.exit_code, 1);
    // Only the start of what follows "is" has to match, as the row with something appended gives
    // no more.
    EXPECT_THAT(result.err,
                HasSubstr("launcher-maker: error: " + Name("given.exe") +
                          " is " + refusal.what));
    EXPECT_FALSE(fs::exists(Copy()));
  }
}

TEST_F(LauncherMakerTest, RefusesAnOutputThatIsTheLauncherItself) {
  fs::create_directory(folder_.path() / "sub");
  fs::create_hard_link(folder_.path() / "launcher.exe",
                       folder_.path() / "hard link.exe");
  // Three spellings of one file. The second differs as text and the third even as a path, so
  // comparing names is not enough: the tool has to find out whether both lead to the same file.
  std::vector<std::string> outputs = {
      Name("launcher.exe"), Name("sub/../launcher.exe"), Name("hard link.exe")};
#ifndef _WIN32
  // A symbolic link on Windows needs a privilege that tests cannot count on.
  fs::create_symlink(folder_.path() / "launcher.exe",
                     folder_.path() / "symbolic link.exe");
  outputs.push_back(Name("symbolic link.exe"));
#endif
  for (const std::string& output : outputs) {
    SCOPED_TRACE(output);
    const ToolResult result =
        Run(With({"write", "-l", Name("launcher.exe"), "-o", output},
                 ValidEntries("Bash")));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "launcher-maker: error: " + output +
                              " is the launcher " + Name("launcher.exe") +
                              " itself; write the copy to another file\n");
    // Checked after each output, because a copy written over its launcher would also spoil the
    // rounds that follow.
    EXPECT_EQ(ReadExistingFile(folder_.path() / "launcher.exe"),
              PlainLauncher());
  }
}

TEST_F(LauncherMakerTest, QuotesAtMostSixtyBytesOfAnEntry) {
  // 59 letters and a two-byte letter across the 60th byte, which is left out
  // whole rather than split.
  const std::string head = std::string(59, 'a') + "\xC3\xA9";
  // 59 letters, 2 bytes and 5,000,000 more make the 5000061 bytes of the first message; "k=" in
  // front makes the 5000063 of the second. So long a text has to come from a file.
  const std::string huge = head + std::string(5'000'000, 'b');
  const ToolResult result =
      Write(ValidEntries("Bash"), huge + "\nk=" + huge + "\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err,
              HasSubstr(":1 \"" + std::string(59, 'a') +
                        "\"... (5000061 bytes): no \"=\"; an entry is "
                        "KEY=VALUE\n"));
  // Here "k=" takes 2 of the 60 bytes and 58 letters fill the rest, so the cut falls between two
  // letters and all 60 are quoted.
  EXPECT_THAT(result.err, HasSubstr(":2 \"k=" + std::string(58, 'a') +
                                    "\"... (5000063 bytes): the launcher "
                                    "reads no key \"k\" and ignores it\n"));
  // The bound that counts for the user: two messages about ten million bytes of input still fit on
  // a screen.
  EXPECT_LT(result.err.size(), 2000u);
}

#ifndef _WIN32
// Linux only: the Windows test starts the tool with pipes that it drains,
// and has no full device to hand it instead.
TEST_F(LauncherMakerTest, OutputThatCannotBeWrittenEndsWithExitOne) {
  // The row for show needs a copy that can be printed, so that writing is what fails.
  ASSERT_EQ(Write(ValidEntries("Bash")).exit_code, 0);
  const std::string stdout_failed =
      "launcher-maker: error: cannot write to standard output: No space left "
      "on device\n";
  // The two paths say where standard output and standard error go, and nullptr stands for the
  // usual place. /dev/full takes no bytes and answers each write with "no space left".
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* out_file;
    const char* err_file;
    std::string err;
  };
  // In the last two rows standard error is the stream that fails, so no message can arrive and the
  // exit status alone has to tell. The row with the warning would end with 0 otherwise: a warning
  // that nobody could see makes the run a failed one.
  const Case cases[] = {
      {"help", {"--help"}, "/dev/full", nullptr, stdout_failed},
      {"command_help", {"show", "--help"}, "/dev/full", nullptr, stdout_failed},
      {"version", {"--version"}, "/dev/full", nullptr, stdout_failed},
      {"show", {"show", Name("copy.exe")}, "/dev/full", nullptr, stdout_failed},
      {"warning",
       With({"write", "-l", Name("launcher.exe"), "-o", Name("other.exe")},
            With(ValidEntries("Bash"), {"note=1"})),
       nullptr, "/dev/full", ""},
      {"refusal", {"show", Name("launcher.exe")}, nullptr, "/dev/full", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolResult result = test::RunToolInto(c.args, c.out_file, c.err_file);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, c.err);
  }
}

// A Linux copy is executable like a linker's output, as far as the umask
// lets it be.
TEST_F(LauncherMakerTest, LinuxCopyIsExecutableWithinTheUmask) {
  // The expected modes are 0755, 0700 and 0775. The copy of the round before is still there, so a
  // tool that kept the mode of the file it replaces would fail in the second round.
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    // The tool inherits the umask of the test process. It is put back right after the run and
    // before the ASSERT lines, which leave the function when they fail and would keep the changed
    // mask for later tests.
    const mode_t previous = umask(mask);
    const ToolResult result = Write(ValidEntries("Bash"));
    umask(previous);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    struct stat status;
    ASSERT_EQ(stat(Copy().c_str(), &status), 0);
    // The mask 07777 drops the bits that tell the kind of file and keeps the permissions.
    EXPECT_EQ(status.st_mode & 07777, 0777 & ~mask);
  }
}

// After a power loss the name must not point at a copy whose bytes never
// reached the disk: the new file is synced before it is renamed.
TEST_F(LauncherMakerTest, CopyReachesTheDiskBeforeItTakesTheName) {
  // Gets one line for each recorded call, in the order of the calls, with its name first and the
  // paths after it.
  const fs::path log = folder_.path() / "calls.log";
  const ToolResult result = test::RunToolRecordingFileCalls(
      With({"write", "-l", Name("launcher.exe"), "-o", Name("copy.exe")},
           ValidEntries("Bash")),
      log);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> calls;
  std::istringstream lines(ReadExistingFile(log));
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  const std::string rename_prefix = "rename " + Name("copy.exe") + ".tmp";
  // The temporary name is not known beforehand, only that it is the target's with ".tmp" and
  // perhaps more behind it.
  const auto rename = std::find_if(
      calls.begin(), calls.end(),
      [&](const std::string& call) { return call.starts_with(rename_prefix); });
  ASSERT_NE(rename, calls.end()) << ::testing::PrintToString(calls);
  // Takes the text between "rename " (7 characters) and the blank in front of the target. For
  // "rename A.tmp1 A" that is 15 - 7 - 1 - 1 = 6 characters, "A.tmp1". Counting instead of
  // splitting at blanks keeps this right for a folder with a blank in its name.
  const std::string temporary =
      rename->substr(7, rename->size() - 7 - Name("copy.exe").size() - 1);
  // Puts the line together again, which confirms that what was cut off at the end really was the
  // target.
  EXPECT_EQ(*rename, "rename " + temporary + " " + Name("copy.exe"));
  // The recorder names a synced file by its path without links.
  const std::string synced =
      "fsync " +
      (fs::canonical(folder_.path()) / fs::path(temporary).filename()).string();
  // The search ends at the rename, so an fsync that came after it does not count. The folder alone
  // is resolved for the comparison, since the temporary name no longer exists once the rename is
  // done.
  EXPECT_NE(std::find(calls.begin(), rename, synced), rename)
      << ::testing::PrintToString(calls);
}
#endif

}  // namespace
}  // namespace kiln::maker
