#include "launcher/java_launcher.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/scoped_environment_variable.h"
#include "tests/support/stderr_bytes.h"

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

}  // namespace
}  // namespace kiln::launcher
