/*
 * Checks reading and writing of environment variables, first against the system, with one variable
 * that is removed after each test, then with a scripted function in place of the system's reader.
 * The scripted function works from variables of this file, which a test sets before it reads. It
 * allows lengths that the system may refuse, and a value that changes between two reads.
 */
#include "util/environment.h"

#include <string>

#include "gtest/gtest.h"
#include "tests/support/iat_patch.h"
#include "tests/support/wine.h"
#include "util/win32.h"

namespace kiln::util {
namespace {

using ::kiln::test::ScopedIatPatch;

constexpr wchar_t kName[] = L"KILN_ENVIRONMENT_TEST";

class EnvironmentTest : public ::testing::Test {
 protected:
  // A null value removes the variable, which WriteEnv cannot do; otherwise it would stay set in
  // this process for the tests that follow.
  void TearDown() override { SetEnvironmentVariableW(kName, nullptr); }
};

TEST_F(EnvironmentTest, UnsetOrEmptyLeavesTheValueAlone) {
  std::wstring value = L"previous";
  EXPECT_FALSE(ReadEnv(kName, &value));
  EXPECT_EQ(value, L"previous");
  // An empty value reads as length 0, just like an unset variable, so ReadEnv refuses both.
  ASSERT_TRUE(WriteEnv(kName, L""));
  EXPECT_FALSE(ReadEnv(kName, &value));
  EXPECT_EQ(value, L"previous");
}

TEST_F(EnvironmentTest, ReadsWhatWasWritten) {
  // The %PATH% in the second value must come back as written, not expanded.
  const std::wstring kValues[] = {
      L"x",
      L"C:\\Program Files\\\u65E5\u672C;%PATH%",
      // The longest value that fits the first buffer with its terminator.
      std::wstring(32766, L'v'),
  };
  for (const std::wstring& written : kValues) {
    SCOPED_TRACE(testing::Message() << "length " << written.size());
    ASSERT_TRUE(WriteEnv(kName, written));
    std::wstring value = L"previous";
    EXPECT_TRUE(ReadEnv(kName, &value));
    EXPECT_EQ(value, written);
  }
}

TEST_F(EnvironmentTest, ReadsAValueLongerThanTheBufferWhole) {
  if (test::RunningUnderWine()) {
    GTEST_SKIP() << "Wine's GetEnvironmentVariableW copies at most 32766 "
                    "characters and reports success instead of the size a "
                    "longer value needs";
  }
  const std::wstring written(40000, L'l');
  if (!WriteEnv(kName, written)) {
    GTEST_SKIP() << "the system refuses a value of 40000 characters";
  }
  std::wstring value;
  EXPECT_TRUE(ReadEnv(kName, &value));
  EXPECT_EQ(value, written);
}

// The system's answer for a value that does not fit (the size it needs,
// nothing copied), for a variable the test makes as long as it wants.
std::wstring scripted_value;
int scripted_reads = 0;
// Characters the value gains before each answer (another thread writing).
size_t scripted_growth = 0;

DWORD WINAPI ScriptedGetEnvironmentVariableW(LPCWSTR, LPWSTR buffer,
                                             DWORD size) {
  ++scripted_reads;
  scripted_value.append(scripted_growth, L'g');
  // As with the system, the size returned for a value that does not fit counts the terminator, and
  // the length of a copied value does not. With 32767 characters and as many units of room, the
  // answer is 32768, which sends ReadEnv into its second read.
  if (scripted_value.size() + 1 > size) {
    return static_cast<DWORD>(scripted_value.size() + 1);
  }
  scripted_value.copy(buffer, scripted_value.size());
  buffer[scripted_value.size()] = L'\0';
  return static_cast<DWORD>(scripted_value.size());
}

TEST_F(EnvironmentTest, ReadsATooLongValueAgainWithTheSizeItNeeds) {
  ScopedIatPatch patch("kernel32.dll", "GetEnvironmentVariableW",
                       &ScriptedGetEnvironmentVariableW);
  // 32767 is the shortest length that misses the first buffer, by its terminator alone.
  for (const size_t length : {32767, 32768, 100000}) {
    SCOPED_TRACE(testing::Message() << "length " << length);
    scripted_value.assign(length, L'l');
    scripted_value.back() = L'z';
    scripted_reads = 0;
    std::wstring value;
    EXPECT_TRUE(ReadEnv(kName, &value));
    EXPECT_EQ(value, scripted_value);
    EXPECT_EQ(scripted_reads, 2);
  }
}

TEST_F(EnvironmentTest, AValueThatKeepsGrowingIsNotRead) {
  ScopedIatPatch patch("kernel32.dll", "GetEnvironmentVariableW",
                       &ScriptedGetEnvironmentVariableW);
  scripted_value.assign(40000, L'l');
  // The first read reports 40011 units; by the second the value has 40020 characters and needs
  // 40021, so it misses again and ReadEnv gives up.
  scripted_growth = 10;
  std::wstring value = L"previous";
  EXPECT_FALSE(ReadEnv(kName, &value));
  EXPECT_EQ(value, L"previous");
  // The growth outlives the test, and the other scripted test counts on a value that stays as it
  // set it.
  scripted_growth = 0;
}

}  // namespace
}  // namespace kiln::util
