#include "launcher/java_launcher.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/iat_patch.h"
#include "tests/support/record.h"
#include "tests/support/runfiles_folder.h"
#include "tests/support/scoped_environment_variable.h"
#include "tests/support/stderr_bytes.h"
#include "tests/support/test_files.h"
#include "util/win32.h"

namespace kiln::launcher {
namespace {

using ::testing::ExitedWithCode;

constexpr wchar_t kAlphabet[] =
    L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

TEST(RandomAlnumStringTest, DrawsFromTheWholeAlphabet) {
  const std::wstring id = RandomAlnumString(10);
  ASSERT_EQ(id.size(), 10u);
  EXPECT_NE(RandomAlnumString(10), id);
  // Every character turns up among 6200: a source confined to a few values
  // (an unfilled or partly filled buffer) misses most of them.
  const std::wstring many = RandomAlnumString(6200);
  ASSERT_EQ(many.find_first_not_of(kAlphabet), std::wstring::npos);
  EXPECT_EQ(std::set<wchar_t>(many.begin(), many.end()).size(), 62u);
}

// The rules are core/java_options.h's; these show what the system adds: the
// environment read at parse time, and a refusal ending the launcher.
TEST(JavaProgramArgumentsTest, DebugReadsThePortVariableWhenParsed) {
  const struct {
    const wchar_t* variable;  // nullptr: unset
    const wchar_t* port;
  } kCases[] = {{nullptr, L"5005"}, {L"", L"5005"}, {L"8000", L"8000"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << (c.variable ? c.variable : L"unset"));
    core::JavaEnvironment environment;
    core::JavaOptions options;
    {
      const test::ScopedEnvironmentVariable port(
          L"DEFAULT_JVM_DEBUG_PORT",
          c.variable ? std::optional<std::wstring>(c.variable) : std::nullopt);
      EXPECT_EQ(JavaProgramArguments({L"launcher", L"--debug", L"Main"},
                                     &environment, &options),
                std::vector<std::wstring>{L"Main"});
    }
    EXPECT_EQ(options.jvm_debug_port, c.port);
  }
}

// One refusal of each kind: its message as a launcher error, exit code 1.
TEST(JavaProgramArgumentsDeathTest, EndsTheLauncherOnARefusedOption) {
  const struct {
    std::vector<std::wstring> arguments;  // after the invocation name
    const char* message;
  } kCases[] = {
      {{L"Main", L"a", L"--wrapper_script_flag=--nosuch", L"b"},
       "invalid wrapper argument '--wrapper_script_flag=--nosuch'"},
      {{L"--classpath_limit=x1"},
       "--classpath_limit= expects a decimal integer, got 'x1'"},
      {{L"--classpath_limit=2147483648"},
       "--classpath_limit= expects a value from -2147483648 to 2147483647, "
       "got '2147483648'"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    std::vector<std::wstring> arguments = {L"launcher"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    core::JavaEnvironment environment;
    core::JavaOptions options;
    KILN_EXPECT_EXIT_BYTES(
        JavaProgramArguments(arguments, &environment, &options),
        ExitedWithCode(1),
        std::string("LAUNCHER ERROR: ") + c.message + "\r\n");
  }
}

// A Java launch through the launcher's own code in this process, with the
// recorder as its Java binary and one class path entry. The system's random
// source is watched, or made to fail, through this program's import table,
// which the launcher's code calls through.
class JavaRandomSourceTest : public testing::Test {
 protected:
  // Starts without a classpath file, or with one when `options` lower the
  // limit; returns the recorder's exit code.
  uint32_t Launch(std::vector<std::wstring> options) {
    std::vector<std::wstring> arguments = {L"app"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<wchar_t*> argv;
    for (std::wstring& argument : arguments) argv.push_back(argument.data());
    JavaBinaryLauncher launcher(info_, (folder_.path() / L"app.exe").wstring(),
                                static_cast<int>(argv.size()), argv.data());
    return launcher.Launch();
  }

  test::Record Recorded() const {
    return test::ReadRecord((folder_.path() / L"record").wstring());
  }

  const test::ScopedRunfilesFolder folder_{};
  const test::ScopedEnvironmentVariable java_runfiles_{L"JAVA_RUNFILES",
                                                       std::nullopt};
  const test::ScopedEnvironmentVariable record_file_{
      test::kRecordFileVariable, (folder_.path() / L"record").wstring()};
  const test::ScopedEnvironmentVariable record_exit_code_{
      test::kRecordExitCodeVariable, L"7"};
  const LaunchInfo info_ = {{"workspace_name", L"ws"},
                            {"symlink_runfiles_enabled", L"0"},
                            {"java_bin_path", test::RecorderExe()},
                            {"java_start_class", L"pkg.Main"},
                            {"classpath", L"C:\\c.jar"},
                            {"jvm_flags", L""}};
};

constexpr wchar_t kClasspathFileOption[] = L"--classpath_limit=0";

// How the patched calls behave; one replacement of each serves every row.
enum class RandomSource { kWorks, kMissing, kFailing };
RandomSource random_source = RandomSource::kWorks;
int random_source_loads = 0;

using LoadLibraryExCall = HMODULE WINAPI(LPCWSTR, HANDLE, DWORD);
using GetProcAddressCall = FARPROC WINAPI(HMODULE, LPCSTR);
LoadLibraryExCall* real_load_library_ex = nullptr;
GetProcAddressCall* real_get_proc_address = nullptr;

HMODULE WINAPI WatchedLoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags) {
  if (_wcsicmp(name, L"bcrypt.dll") == 0) {
    ++random_source_loads;
    if (random_source == RandomSource::kMissing) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
  }
  return real_load_library_ex(name, file, flags);
}

constexpr int32_t kStatusUnsuccessful = static_cast<int32_t>(0xC0000001);

int32_t WINAPI FailingGenRandom(void*, unsigned char*, unsigned long,
                                unsigned long) {
  return kStatusUnsuccessful;
}

FARPROC WINAPI WatchedGetProcAddress(HMODULE module, LPCSTR name) {
  // `name` is an ordinal, not text, when its high bits are clear.
  if (random_source == RandomSource::kFailing &&
      reinterpret_cast<uintptr_t>(name) > 0xFFFF &&
      std::strcmp(name, "BCryptGenRandom") == 0) {
    return reinterpret_cast<FARPROC>(
        reinterpret_cast<void (*)()>(&FailingGenRandom));
  }
  return real_get_proc_address(module, name);
}

// While alive, the launcher's calls reach the replacements above.
class WatchedRandomSource {
 public:
  explicit WatchedRandomSource(RandomSource source) {
    random_source = source;
    random_source_loads = 0;
    real_load_library_ex = load_.original();
    real_get_proc_address = get_proc_address_.original();
  }

 private:
  const test::ScopedIatPatch<LoadLibraryExCall> load_{
      "kernel32.dll", "LoadLibraryExW", &WatchedLoadLibraryExW};
  const test::ScopedIatPatch<GetProcAddressCall> get_proc_address_{
      "kernel32.dll", "GetProcAddress", &WatchedGetProcAddress};
};

// The classpath file's name is drawn only when the file is written: only
// then is bcrypt.dll loaded, once.
TEST_F(JavaRandomSourceTest, OnlyALaunchWithAClasspathFileLoadsTheSource) {
  const struct {
    const char* name;
    std::vector<std::wstring> options;
    int loads;
    std::vector<std::string> argfiles;  // what the Java binary read
  } kCases[] = {
      {"no file", {}, 0, {}},
      {"a file", {kClasspathFileOption}, 1, {"\"C:/c.jar\"\r\n"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const WatchedRandomSource watched(RandomSource::kWorks);
    EXPECT_EQ(Launch(c.options), 7u);
    EXPECT_EQ(random_source_loads, c.loads);
    EXPECT_EQ(Recorded().argfiles, c.argfiles);
  }
}

// A random source that is missing or fails ends only a launch that needs a
// name; the others start Java as always.
TEST_F(JavaRandomSourceTest, FailingSourceEndsOnlyALaunchThatNeedsAName) {
  const struct {
    const char* name;
    RandomSource source;
    std::vector<std::wstring> options;
    int exit_code;
    const char* err;
  } kCases[] = {
      {"missing, no file", RandomSource::kMissing, {}, 7, ""},
      {"failing, no file", RandomSource::kFailing, {}, 7, ""},
      {"missing, a file",
       RandomSource::kMissing,
       {kClasspathFileOption},
       1,
       "LAUNCHER ERROR: Couldn't load the system's random number source\r\n"},
      {"failing, a file",
       RandomSource::kFailing,
       {kClasspathFileOption},
       1,
       "LAUNCHER ERROR: Couldn't draw random numbers: status 0xc0000001\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KILN_EXPECT_EXIT_BYTES(
        {
          const WatchedRandomSource watched(c.source);
          std::exit(static_cast<int>(Launch(c.options)));
        },
        ExitedWithCode(c.exit_code), c.err);
  }
}

}  // namespace
}  // namespace kiln::launcher
