// Java programs launched end to end: a launcher copy with Java launch data,
// the recorder standing in for java.exe, and what reached it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/launcher_copy.h"
#include "tests/support/path_text.h"
#include "tests/support/process_runner.h"
#include "tests/support/record.h"
#include "tests/support/recorded_launch.h"
#include "tests/support/test_files.h"
#include "tests/support/utf8.h"
#include "util/win32.h"

namespace kiln::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Start of the expected agent token. The cases append ",suspend=...,address=..." and, where quiet
// is expected, ",quiet=y".
constexpr wchar_t kDebugAgent[] =
    L"-agentlib:jdwp=transport=dt_socket,server=y";

// The launcher's path without ".exe".
std::wstring Stem(const std::wstring& launcher) {
  // Drops the last four units without looking at them, so "app.EXE" is cut the same way as
  // "app.exe".
  return launcher.substr(0, launcher.size() - 4);
}

bool MakeFolderPath(const std::wstring& path) {
  std::error_code error;
  // create_directories returns false for a folder that already exists, so success is read from the
  // error code instead of the return value.
  std::filesystem::create_directories(path, error);
  return !error;
}

// Launch data: key and value, or the key to leave out (nothing).
using Changes = std::map<std::string, std::optional<std::wstring>>;

// The launch data of a Java program whose Java binary is the recorder.
LaunchEntries JavaEntries(const Changes& changes) {
  // Defaults that suffice for a plain launch. The classpath is absolute, so no runfiles are needed
  // to resolve it, and the empty jvm_flags add no token.
  std::map<std::string, std::optional<std::wstring>> entries = {
      {"binary_type", L"Java"},
      {"workspace_name", L"ws"},
      {"symlink_runfiles_enabled", L"0"},
      {"java_bin_path", RecorderExe()},
      {"java_start_class", L"pkg.Main"},
      {"classpath", L"C:\\c.jar"},
      {"jvm_flags", L""},
  };
  // A change replaces a default or adds a key. A change to nothing stays in the map as an empty
  // optional, and the loop below then skips the key, which is how a test leaves one out.
  for (const auto& [key, value] : changes) entries[key] = value;
  LaunchEntries block;
  for (const auto& [key, value] : entries) {
    if (value) block.emplace_back(key, ToUtf8(*value));
  }
  return block;
}

// The classpath files beside a launcher: "<stem>-<10 letters or digits>-
// classpath.txt".
std::vector<std::wstring> ClasspathFilesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  // The pattern is wider than the launcher's own names: any file ending in "-classpath.txt" is
  // listed, whatever stands before it.
  const HANDLE search =
      FindFirstFileW((folder + L"\\*-classpath.txt").c_str(), &found);
  // No match also ends up here, so the usual result after a cleaned-up launch is an empty list.
  if (search == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileW has already filled in the first match, so it must be stored before
  // FindNextFileW overwrites it.
  do {
    names.push_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// A launcher copy in a fresh folder, run with a clean environment; the
// recorder writes what it saw to a file of that folder.
class JavaLaunchTest : public RecordedLaunchTest {
 protected:
  // Each copy in a folder of its own: dir\<n>\<file_name>.
  std::wstring Copy(const Changes& changes,
                    std::wstring_view file_name = L"app.exe") {
    // The counter starts at 0 for each test, so its copies land in dir\0, dir\1 and so on. With
    // one folder per copy, a runfiles folder, deploy jar or classpath file beside one launcher is
    // not seen by another.
    const std::wstring folder = std::to_wstring(copies_++);
    EXPECT_TRUE(MakeFolderPath(dir_.Join(folder)));
    return CopyLauncher(dir_, folder + L"\\" + std::wstring(file_name),
                        LaunchDataBlock(JavaEntries(changes)));
  }

  // The recorder writes this file when it runs in place of Java, so a missing file shows that Java
  // was not started.
  bool Recorded() const { return ReadFileBytes(record_path_).has_value(); }

  // The setting stays in options_ for every later Run of the test. Tests that loop over cases with
  // variables of their own therefore save options_ and put it back.
  void SetEnv(const wchar_t* name, const std::wstring& value) {
    options_.environment[name] = value;
  }

  int copies_ = 0;
};

// ---------------------------------------------------------------------------
// The Java command line

// ws/jdk/bin/java.exe, ws/pkg/lib.jar and ws/pkg/app.jar in the runfiles
// directory; JVM_FLAGS and TEST_TMPDIR unset.
TEST_F(JavaLaunchTest, ClassPathAndJavaComeFromTheRunfilesDirectory) {
  const std::wstring copy = Copy({{"java_bin_path", L"ws/jdk/bin/java.exe"},
                                  {"classpath", L"pkg/lib.jar;pkg/app.jar"},
                                  {"jvm_flags", L"-Xss2m\t-Dk=v"}});
  const std::wstring java = copy + L".runfiles\\ws\\jdk\\bin\\java.exe";
  ASSERT_TRUE(MakeFolderPath(ParentOf(java)));
  ASSERT_TRUE(CopyFileW(RecorderExe().c_str(), java.c_str(), TRUE));
  const std::wstring runfiles = AsciiLower(copy) + L".runfiles";

  const Record record = Launched(Run(copy, {L"--jvm_flag=-ea", L"a", L"b"}));
  EXPECT_EQ(record.crt_argv[0], runfiles + L"/ws/jdk/bin/java.exe");
  EXPECT_THAT(Arguments(record), ElementsAre(L"-classpath",
                                             runfiles + L"/ws/pkg/lib.jar;" +
                                                 runfiles + L"/ws/pkg/app.jar",
                                             L"-Xss2m", L"-Dk=v", L"-ea",
                                             L"pkg.Main", L"a", L"b"));
  EXPECT_EQ(record.env.at(L"JAVA_RUNFILES"), copy + L".runfiles");
  EXPECT_EQ(record.env.at(L"RUNFILES_DIR"), runfiles);
  EXPECT_EQ(record.env.at(L"JACOCO_MAIN_CLASS"), std::nullopt);
}

// Java takes an empty last entry for the current folder: the class path
// ends with its last entry. An empty entry given in the launch data is still
// resolved as a runfiles path, the workspace's folder.
TEST_F(JavaLaunchTest, ClassPathEndsWithItsLastEntry) {
  const std::wstring copy = Copy({{"classpath", L"C:\\a.jar;;C:\\b.jar;"}});
  const std::wstring runfiles = AsciiLower(copy) + L".runfiles";
  const Record record = Launched(Run(copy, {}));
  EXPECT_THAT(
      Arguments(record),
      ElementsAre(L"-classpath", L"C:\\a.jar;" + runfiles + L"/ws/;C:\\b.jar",
                  L"pkg.Main"));
}

TEST_F(JavaLaunchTest, ClassPathAndJavaComeFromTheManifest) {
  const std::wstring copy = Copy({{"java_bin_path", L"ws/jdk/bin/java.exe"},
                                  {"classpath", L"pkg/lib.jar;pkg/app.jar"},
                                  {"jvm_flags", L"-Xss2m\t-Dk=v"},
                                  {"jacoco_main_class", L"pkg.Coverage"}});
  const std::wstring manifest = copy + L".runfiles_manifest";
  WriteFileBytes(manifest, "ws/jdk/bin/java.exe " + ToUtf8(RecorderExe()) +
                               "\n"
                               "ws/pkg/lib.jar C:/m/lib.jar\n"
                               "ws/pkg/app.jar D:/m dir/app.jar\n");
  SetEnv(L"JAVA_RUNFILES", L"C:\\preset runfiles");

  const Record record = Launched(Run(copy, {L"--jvm_flag=-ea", L"a", L"b"}));
  EXPECT_EQ(record.crt_argv[0], RecorderExe());
  EXPECT_THAT(
      Arguments(record),
      ElementsAre(L"-classpath", L"C:/m/lib.jar;D:/m dir/app.jar", L"-Xss2m",
                  L"-Dk=v", L"-ea", L"pkg.Main", L"a", L"b"));
  EXPECT_EQ(record.env.at(L"JAVA_RUNFILES"), L"C:\\preset runfiles");
  EXPECT_EQ(record.env.at(L"JACOCO_MAIN_CLASS"), L"pkg.Coverage");
  EXPECT_EQ(record.env.at(L"RUNFILES_MANIFEST_ONLY"), L"1");
  EXPECT_EQ(record.env.at(L"RUNFILES_MANIFEST_FILE"), Slashes(manifest));
}

// One launch: the variables and launch data flags it starts with, the launcher's arguments, and
// the tokens Java should get.
struct FlagsCase {
  const char* name;
  std::map<std::wstring, std::wstring> environment;
  std::wstring launch_data_flags;  // the key jvm_flags
  std::vector<std::wstring> arguments;
  std::vector<std::wstring> expected;  // after -classpath and the class path
};

TEST_F(JavaLaunchTest, JvmFlagsComeFromEverySourceInOrder) {
  const std::wstring tmp = dir_.Join(L"tmp dir");
  ASSERT_TRUE(MakeFolderPath(tmp));
  const std::wstring agent = kDebugAgent;
  const FlagsCase kCases[] = {
      {"--debug alone",
       {},
       L"",
       {L"--debug"},
       {agent + L",suspend=y,address=localhost:5005", L"pkg.Main"}},
      {"debug variables",
       {{L"DEFAULT_JVM_DEBUG_PORT", L"6006"},
        {L"DEFAULT_JVM_DEBUG_SUSPEND", L"n"},
        {L"PERSISTENT_TEST_RUNNER", L"true"}},
       L"",
       {L"--debug"},
       {agent + L",suspend=n,address=localhost:6006,quiet=y", L"pkg.Main"}},
      {"quiet only for the exact text true",
       {{L"PERSISTENT_TEST_RUNNER", L"True"}},
       L"",
       {L"--debug"},
       {agent + L",suspend=y,address=localhost:5005", L"pkg.Main"}},
      {"--debug= gives the address",
       {},
       L"",
       {L"--debug=host:8000"},
       {agent + L",suspend=y,address=host:8000", L"pkg.Main"}},
      {"an empty --debug= drops the agent",
       {},
       L"",
       {L"--debug", L"--debug="},
       {L"pkg.Main"}},
      {"all sources",
       {{L"JVM_FLAGS", L"-De1  -De2"}, {L"TEST_TMPDIR", tmp}},
       L"-Xss2m\t-Dk=v w",
       {L"--debug", L"--jvm_flag=-ea", L"--jvm_flags=-Dc1 -Dc2",
        L"--main_advice=pkg.Advice", L"a", L"--jvm_flag=-Dlate"},
       {agent + L",suspend=y,address=localhost:5005", L"-De1", L"", L"-De2",
        L"-Xss2m", L"-Dk=v w", L"-Djava.io.tmpdir=" + tmp, L"-ea", L"-Dc1",
        L"-Dc2", L"pkg.Advice", L"pkg.Main", L"a", L"--jvm_flag=-Dlate"}},
      {"TEST_TMPDIR that is no folder",
       {{L"TEST_TMPDIR", dir_.Join(L"missing")}},
       L"",
       {},
       {L"pkg.Main"}},
      {"wrapped flag among the program arguments",
       {},
       L"",
       {L"a", L"--wrapper_script_flag=--jvm_flag=-Dw", L"b"},
       {L"-Dw", L"pkg.Main", L"a", L"b"}},
  };
  for (const FlagsCase& c : kCases) {
    SCOPED_TRACE(c.name);
    RunOptions saved = options_;
    for (const auto& [name, value] : c.environment) SetEnv(name.c_str(), value);
    const std::wstring copy = Copy({{"jvm_flags", c.launch_data_flags}});
    const Record record = Launched(Run(copy, c.arguments));
    std::vector<std::wstring> expected = {L"-classpath", L"C:\\c.jar"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_THAT(Arguments(record), ElementsAreArray(expected));
    options_ = saved;
  }
}

TEST_F(JavaLaunchTest, SinglejarUsesTheDeployJarAlone) {
  const std::wstring copy = Copy({{"classpath", std::nullopt}});
  const std::wstring deploy_jar = Stem(copy) + L"_deploy.jar";
  WriteFileBytes(deploy_jar, "");
  const Record record =
      Launched(Run(copy, {L"--singlejar", L"--main_advice=pkg.Advice",
                          L"--main_advice_classpath=adv.jar", L"x"}));
  EXPECT_THAT(Arguments(record), ElementsAre(L"-classpath", deploy_jar,
                                             L"pkg.Advice", L"pkg.Main", L"x"));
}

TEST_F(JavaLaunchTest, PrintJavabinPrintsTheResolvedBinaryOnly) {
  // Only the keys the printing needs.
  const Changes print_only = {{"java_bin_path", L"ws/jdk/bin/java.exe"},
                              {"classpath", std::nullopt},
                              {"jvm_flags", std::nullopt}};
  // The directory is not created here, so printing must work for a binary that does not exist. Its
  // name has capitals and a blank to show the lower-casing and that the output is not quoted.
  SetEnv(L"RUNFILES_DIR", L"C:\\Run Files");
  const struct {
    const char* name;
    Changes changes;
    std::vector<std::wstring> arguments;
  } kCases[] = {
      {"the option, without a main class",
       {{"java_start_class", std::nullopt}},
       {L"--print_javabin", L"a"}},
      {"the main class --print_javabin", {}, {L"a"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Changes changes = print_only;
    for (const auto& [key, value] : c.changes) changes[key] = value;
    // insert does not touch a key that is already there. In the first case java_start_class is
    // present as "nothing" and stays left out; in the second it is absent and becomes
    // --print_javabin.
    changes.insert({"java_start_class", L"--print_javabin"});
    const ProcessResult result = Run(Copy(changes), c.arguments);
    EXPECT_EQ(result.exit_code, 0u);
    EXPECT_EQ(result.out, "c:\\run files/ws/jdk/bin/java.exe\r\n");
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(Recorded());
  }
}

TEST_F(JavaLaunchTest, MainClassThatOnlyResemblesPrintJavabinIsLaunched) {
  for (const wchar_t* main_class : {L"--print_javabinx", L"--PRINT_JAVABIN"}) {
    SCOPED_TRACE(ToUtf8(main_class));
    const std::wstring copy = Copy({{"java_start_class", main_class}});
    const Record record = Launched(Run(copy, {}));
    EXPECT_THAT(Arguments(record),
                ElementsAre(L"-classpath", L"C:\\c.jar", main_class));
  }
}

TEST_F(JavaLaunchTest, ExitCodeOfJavaIsPassedOn) {
  SetEnv(kRecordExitCodeVariable, L"3");
  const std::wstring copy = Copy({});
  // The limit of 0 forces a classpath file, so the test also shows that the file is removed when
  // Java exits with an error code.
  const ProcessResult result = Run(copy, {L"--classpath_limit=0"});
  EXPECT_EQ(result.exit_code, 3u);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(Recorded());
  EXPECT_THAT(ClasspathFilesIn(ParentOf(copy)), IsEmpty());
}

TEST_F(JavaLaunchTest, FaultsEndTheLauncherBeforeJavaStarts) {
  // The cases with --classpath_limit=0 would need a classpath file if the launch got that far, so
  // the empty folder checked below shows that the fault was found first.
  const struct {
    const char* name;
    Changes changes;
    std::vector<std::wstring> arguments;
    std::map<std::wstring, std::wstring> environment;
    std::string err;  // "<stem>": the launcher's path without ".exe"
  } kCases[] = {
      {"--singlejar without the deploy jar",
       {},
       {L"--singlejar"},
       {},
       "LAUNCHER ERROR: Option --singlejar was passed, but <stem>_deploy.jar "
       "does not exist.\r\n  (You may need to build it explicitly.)\r\n"},
      {"a wrapped value that is no option",
       {},
       {L"Main", L"--wrapper_script_flag=--nosuch"},
       {},
       "LAUNCHER ERROR: invalid wrapper argument "
       "'--wrapper_script_flag=--nosuch'\r\n"},
      {"TEST_TMPDIR in Unix form",
       {},
       {L"--classpath_limit=0"},
       {{L"TEST_TMPDIR", L"/tmp/x"}},
       "LAUNCHER ERROR: Couldn't convert /tmp/x to absolute Windows path: "
       "Unix-style paths are unsupported\r\n"},
      {"jvm_flags missing",
       {{"jvm_flags", std::nullopt}},
       {L"--classpath_limit=0"},
       {},
       "LAUNCHER ERROR: Cannot find key \"jvm_flags\" from launch "
       "data.\r\n\r\n"},
      {"a limit without digits",
       {},
       {L"--classpath_limit=many"},
       {},
       "LAUNCHER ERROR: --classpath_limit= expects a decimal integer, got "
       "'many'\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RunOptions saved = options_;
    for (const auto& [name, value] : c.environment) SetEnv(name.c_str(), value);
    const std::wstring copy = Copy(c.changes);
    const ProcessResult result = Run(copy, c.arguments);
    std::string err = c.err;
    // The launcher's path is known only after Copy, so the placeholder is filled in here; 6 is the
    // length of "<stem>". Messages without it are compared as they stand.
    if (const size_t at = err.find("<stem>"); at != std::string::npos) {
      err.replace(at, 6, ToUtf8(Stem(copy)));
    }
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_EQ(result.err, err);
    EXPECT_FALSE(Recorded());
    // Nothing was left behind: no classpath file is written before them.
    EXPECT_THAT(ClasspathFilesIn(ParentOf(copy)), IsEmpty());
    options_ = saved;
  }
}

// ---------------------------------------------------------------------------
// The class path on the command line or in a classpath file

// "C:\" + filler + ".jar": a class path of exactly `length` units.
std::wstring ClasspathOfLength(size_t length) {
  return L"C:\\" + std::wstring(length - 7, L'x') + L".jar";
}

// "@" + <stem>-<10 letters or digits>-classpath.txt.
testing::AssertionResult IsClasspathFileReference(const std::wstring& argument,
                                                  const std::wstring& stem) {
  const std::wstring head = L"@" + stem + L"-";
  const std::wstring tail = L"-classpath.txt";
  // The size is checked first, so exactly ten units lie between head and tail. The search for a
  // unit outside the set must then stop at the "-" that starts the tail, at head.size() + 10; an
  // earlier stop means a bad unit in the identifier.
  const bool shaped =
      argument.size() == head.size() + 10 + tail.size() &&
      argument.starts_with(head) && argument.ends_with(tail) &&
      argument.find_first_not_of(
          L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
          head.size()) == head.size() + 10;
  if (shaped) return testing::AssertionSuccess();
  return testing::AssertionFailure() << ToUtf8(argument) << " is not "
                                     << ToUtf8(head) << "<id>" << ToUtf8(tail);
}

TEST_F(JavaLaunchTest, ClasspathBeyondTheLimitGoesThroughAFile) {
  const struct {
    const char* name;
    std::wstring classpath;  // the key, and the class path
    std::vector<std::wstring> options;
    bool through_file;
  } kCases[] = {
      {"7000 units, the default limit", ClasspathOfLength(7000), {}, false},
      {"7001 units, the default limit", ClasspathOfLength(7001), {}, true},
      {"at a limit of 13",
       L"C:\\r\\ws\\a.jar",
       {L"--classpath_limit=13"},
       false},
      {"one over a limit of 12",
       L"C:\\r\\ws\\a.jar",
       {L"--classpath_limit=12"},
       true},
      {"a limit of 0", L"C:\\r\\ws\\a.jar", {L"--classpath_limit=0"}, true},
      {"an empty class path at a limit of 0",
       L"",
       {L"--classpath_limit=0"},
       false},
      {"a negative limit",
       ClasspathOfLength(7001),
       {L"--classpath_limit=-1"},
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::wstring copy = Copy({{"classpath", c.classpath}});
    const std::wstring& classpath = c.classpath;
    const Record record = Launched(Run(copy, c.options));
    const std::vector<std::wstring> arguments = Arguments(record);
    ASSERT_EQ(arguments.size(), 3u);
    if (c.through_file) {
      EXPECT_TRUE(IsClasspathFileReference(arguments[1], Stem(copy)));
      ASSERT_EQ(record.argfiles.size(), 1u);
      EXPECT_EQ(record.argfiles[0],
                "\"" + ToUtf8(Slashes(classpath)) + "\"\r\n");
    } else {
      EXPECT_EQ(arguments[1], classpath);
    }
    EXPECT_THAT(ClasspathFilesIn(ParentOf(copy)), IsEmpty());
  }
}

// The recorder keeps the bytes of the file it was given; the launcher has
// deleted it by the time the test looks.
class JavaClasspathFileTest : public JavaLaunchTest {
 protected:
  // Runs `copy` with the limit 0 and returns the file reference and the
  // file's bytes as Java saw them.
  std::pair<std::wstring, std::string> ThroughFile(const std::wstring& copy) {
    // With the limit 0, any class path that is not empty goes through a file.
    const Record record = Launched(Run(copy, {L"--classpath_limit=0"}));
    EXPECT_EQ(record.argfiles.size(), 1u);
    EXPECT_THAT(ClasspathFilesIn(ParentOf(copy)), IsEmpty());
    // The expectation above does not stop the function, so this keeps argfiles[0] from being read
    // when there is none.
    if (record.argfiles.size() != 1) return {};
    // Index 0 is the executable and 1 is -classpath, so the reference is at 2.
    return {record.crt_argv.at(2), record.argfiles[0]};
  }
};

TEST_F(JavaClasspathFileTest, HoldsTheQuotedClassPathWithForwardSlashes) {
  const std::wstring copy = Copy({{"classpath", L"C:\\r\\ws\\a.jar"}});
  const auto [reference, bytes] = ThroughFile(copy);
  EXPECT_EQ(bytes, std::string("\"C:/r/ws/a.jar\"\r\n"));
  EXPECT_EQ(bytes.size(), 17u);
  EXPECT_TRUE(IsClasspathFileReference(reference, Stem(copy)));
}

// Also leaves the file for the host-side test that feeds it to a real java
// (tests/java_classpath_host_test.sh), when that test asks for it.
TEST_F(JavaClasspathFileTest, KeepsBlanksAndNonAsciiEntries) {
  const std::wstring expected = L"C:/my dir/a.jar;C:/caf\u00e9/\u00e9.jar";
  const auto [reference, bytes] = ThroughFile(
      Copy({{"classpath", L"C:\\my dir\\a.jar;C:\\caf\u00e9\\\u00e9.jar"}}));
  EXPECT_EQ(bytes, "\"C:/my dir/a.jar;C:/caf\xC3\xA9/\xC3\xA9.jar\"\r\n");
  if (const wchar_t* sample_dir = _wgetenv(L"KILN_CLASSPATH_SAMPLE_DIR")) {
    WriteFileBytes(std::wstring(sample_dir) + L"\\classpath.txt", bytes);
    WriteFileBytes(std::wstring(sample_dir) + L"\\expected.txt",
                   ToUtf8(expected));
  }
}

TEST_F(JavaClasspathFileTest, NameDropsTheExeSuffixInAnyCase) {
  const std::wstring copy = Copy({}, L"app.EXE");
  const auto [reference, bytes] = ThroughFile(copy);
  EXPECT_TRUE(IsClasspathFileReference(reference, Stem(copy)));
}

// The file's name is the launcher's path minus ".exe" plus 25 units.
TEST_F(JavaClasspathFileTest, NameOf260UnitsGetsTheLongPathPrefix) {
  for (const size_t name_length : {259u, 260u}) {
    SCOPED_TRACE(name_length);
    const size_t launcher_length = name_length - 25 + 4;
    // dir\<filler>\app.exe
    const std::wstring folder = dir_.Join(
        std::wstring(launcher_length - dir_.path().native().size() - 9,
                     name_length == 259 ? L'a' : L'b'));
    ASSERT_TRUE(MakeFolderPath(folder));
    const std::wstring copy = CopyLauncher(
        dir_, folder.substr(dir_.path().native().size() + 1) + L"\\app.exe",
        LaunchDataBlock(JavaEntries({})));
    ASSERT_EQ(copy.size(), launcher_length);
    const auto [reference, bytes] = ThroughFile(copy);
    EXPECT_EQ(bytes, "\"C:/c.jar\"\r\n");
    const std::wstring prefix = name_length == 260 ? L"\\\\?\\" : L"";
    ASSERT_EQ(reference.size(), 1 + prefix.size() + name_length);
    EXPECT_EQ(reference.substr(0, 1 + prefix.size() + folder.size() + 5),
              L"@" + prefix + folder + L"\\app-");
  }
}

// Each launcher process draws its own identifier. The runs very likely
// overlap, but the names must differ whether they do or not. The file of
// another run of the same program stays where it is.
TEST_F(JavaClasspathFileTest, ConcurrentLaunchersWriteTheirOwnFiles) {
  const std::wstring copy = Copy({});
  const std::wstring other_run = L"app-0therRun0-classpath.txt";
  WriteFileBytes(ParentOf(copy) + L"\\" + other_run, "\"C:/other.jar;\"\r\n");
  auto launch = [&](int which) {
    RunOptions options = options_;
    const std::wstring record_path =
        dir_.Join(L"record " + std::to_wstring(which));
    options.environment[kRecordFileVariable] = record_path;
    const ProcessResult result = RunProgram(
        copy,
        {L"--classpath_limit=0",
         L"--main_advice_classpath=C:\\run" + std::to_wstring(which) + L".jar"},
        options);
    EXPECT_EQ(result.exit_code, 0u);
    return ReadRecord(record_path);
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    auto first = std::async(std::launch::async, launch, 1);
    auto second = std::async(std::launch::async, launch, 2);
    const Record one = first.get();
    const Record two = second.get();
    EXPECT_NE(one.crt_argv.at(2), two.crt_argv.at(2));
    EXPECT_THAT(one.argfiles, ElementsAre("\"C:/run1.jar;C:/c.jar\"\r\n"));
    EXPECT_THAT(two.argfiles, ElementsAre("\"C:/run2.jar;C:/c.jar\"\r\n"));
    EXPECT_THAT(ClasspathFilesIn(ParentOf(copy)), ElementsAre(other_run));
  }
}

TEST_F(JavaClasspathFileTest, IsDeletedAfterAFailedStartAndAfterPrinting) {
  const std::wstring missing_java = dir_.Join(L"no java.exe");
  const std::wstring failing = Copy({{"java_bin_path", missing_java}});
  const ProcessResult failed = Run(failing, {L"--classpath_limit=0"});
  // When Java cannot be started, the launcher's exit code is the Windows error, not the 1 it uses
  // for faults of its own.
  EXPECT_EQ(failed.exit_code, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_THAT(failed.err,
              StartsWith("LAUNCHER ERROR: Cannot launch process: "));
  EXPECT_THAT(ClasspathFilesIn(ParentOf(failing)), IsEmpty());

  const std::wstring printing = Copy({});
  // The command is printed one token per line and Java is not started, yet the class path still
  // goes through a file that has to be removed.
  const ProcessResult printed =
      Run(printing, {L"--classpath_limit=0", L"--print_launcher_command"});
  EXPECT_EQ(printed.exit_code, 0u);
  EXPECT_FALSE(Recorded());
  // The executable, -classpath, the reference, the main class, the switch;
  // the reference names the file that is gone now.
  std::vector<std::string> lines;
  // Each step takes the text up to the next CR LF and skips those two units. Text after the last
  // line end would not be collected.
  for (size_t at = 0, end;
       (end = printed.out.find("\r\n", at)) != std::string::npos;
       at = end + 2) {
    lines.push_back(printed.out.substr(at, end - at));
  }
  // Fatal, because the checks below index up to lines[4]; the output is shown to explain a wrong
  // count.
  ASSERT_EQ(lines.size(), 5u) << printed.out;
  EXPECT_EQ(lines[1], "-classpath");
  // A quoted token: the folders' names hold blanks.
  EXPECT_THAT(lines[2], StartsWith("\"@"));
  EXPECT_THAT(lines[2], EndsWith("-classpath.txt\""));
  EXPECT_EQ(lines[3], "pkg.Main");
  EXPECT_EQ(lines[4], "--print_launcher_command");
  EXPECT_THAT(ClasspathFilesIn(ParentOf(printing)), IsEmpty());
}

}  // namespace
}  // namespace kiln::test
