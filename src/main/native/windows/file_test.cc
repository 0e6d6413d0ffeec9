#include "src/main/native/windows/file.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/current_directory.h"
#include "tests/support/file_bytes.h"
#include "tests/support/iat_patch.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/stderr_bytes.h"
#include "tests/support/wine.h"
#include "util/encoding.h"
#include "util/error_text.h"
#include "util/win32.h"

namespace kiln::windows {
namespace {

using ::kiln::test::ScopedIatPatch;
using ::testing::ExitedWithCode;

constexpr wchar_t kPrefix[] = L"\\\\?\\";

TEST(ComposeErrorMessageTest, ErrorCodeFormUsesTheSystemText) {
  const std::wstring system_text = util::SystemErrorText(ERROR_FILE_NOT_FOUND);
  // Makes sure that the comparison below also covers the line ending, which the composed message
  // has to keep.
  ASSERT_TRUE(system_text.ends_with(L"\r\n"));
  EXPECT_EQ(ComposeErrorMessage(L"f", 7, L"GetLongPathNameW", L"C:\\x",
                                static_cast<uint32_t>(ERROR_FILE_NOT_FOUND)),
            L"ERROR: f(7): GetLongPathNameW(C:\\x): " + system_text);
}

// `message` is "ERROR: src/main/native/windows/file(<line>): " followed by
// `rest`, with a positive decimal line.
void ExpectModuleMessage(const std::wstring& message,
                         const std::wstring& rest) {
  // For "ERROR: src/main/native/windows/file(35): rest", the head is 36 units long, the closing
  // "): " is found at 38, the line is the 2 units between them, and the rest starts at 41.
  const std::wstring head = L"ERROR: src/main/native/windows/file(";
  ASSERT_TRUE(message.starts_with(head)) << message;
  const size_t close = message.find(L"): ", head.size());
  ASSERT_NE(close, std::wstring::npos) << message;
  const std::wstring line = message.substr(head.size(), close - head.size());
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(line.find_first_not_of(L"0123456789"), std::wstring::npos)
      << message;
  // With an empty line, index 0 reads the string's terminator, so this stays defined after the
  // check above has failed.
  EXPECT_NE(line[0], L'0') << message;
  EXPECT_EQ(message.substr(close + 3), rest);
}

// The long form of an existing path, as the system gives it without a device
// prefix.
std::wstring SystemLongForm(const std::wstring& path) {
  wchar_t buffer[MAX_PATH * 4];
  const DWORD length = GetLongPathNameW(path.c_str(), buffer, MAX_PATH * 4);
  // On success the system returns the length without the terminator, which is what this
  // constructor needs.
  return std::wstring(buffer, length);
}

// A stand-in for GetLongPathNameW that records what it was asked and
// forwards to the system, except for the call that the test scripts.
enum class Scripted { kForward, kFirstFails, kSecondFails, kSecondNeedsMore };
Scripted script = Scripted::kForward;
std::vector<std::wstring> asked_paths;
decltype(&GetLongPathNameW) real_get_long_path_name = nullptr;

DWORD WINAPI ScriptedGetLongPathNameW(LPCWSTR path, LPWSTR buffer, DWORD size) {
  asked_paths.push_back(path);
  // The path is recorded first, so the numbering starts at 1. In GetLongPath, call 1 is the size
  // query and call 2 the first copy.
  const size_t call = asked_paths.size();
  if (call == 1 && script == Scripted::kFirstFails) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (call == 2 && script == Scripted::kSecondFails) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  // Reports a need for more room without touching the buffer. After a size of 60 this gives 70, so
  // GetLongPath allocates 70 units and asks a third time, which is forwarded.
  if (call == 2 && script == Scripted::kSecondNeedsMore) return size + 10;
  return real_get_long_path_name(path, buffer, size);
}

class GetLongPathTest : public ::testing::Test {
 protected:
  // The globals outlive a test, so they are reset here.
  void SetUp() override {
    test::WriteFileBytes(file_, "x");
    asked_paths.clear();
    script = Scripted::kForward;
  }

  // Replaces GetLongPathNameW for the rest of the test.
  void Script(Scripted what) {
    // Ends any earlier patch before making the new one, so a test may call Script repeatedly.
    patch_.emplace("kernel32.dll", "GetLongPathNameW",
                   &ScriptedGetLongPathNameW);
    real_get_long_path_name = patch_->original();
    script = what;
  }

  // A slot that already holds an array, to show whether it was replaced.
  static std::unique_ptr<wchar_t[]> Sentinel() {
    auto sentinel = std::make_unique<wchar_t[]>(4);
    sentinel[0] = L'S';
    return sentinel;
  }

  test::ScopedTempDir folder_;
  // Declared after the folder, whose path it needs when it is initialised.
  const std::wstring file_ = folder_.Join(L"A Long File Name \u00E9.txt");
  std::optional<ScopedIatPatch<DWORD WINAPI(LPCWSTR, LPWSTR, DWORD)>> patch_;
};

TEST_F(GetLongPathTest, RefusesPathsThatAreNotAbsoluteAndNormalised) {
  Script(Scripted::kForward);
  for (const wchar_t* path :
       {L"C:foo", L"relative\\x", L"C:/a", L"C:\\a\\..\\b", L""}) {
    SCOPED_TRACE(testing::Message() << "path: " << path);
    std::unique_ptr<wchar_t[]> slot = Sentinel();
    const wchar_t* const held = slot.get();
    ExpectModuleMessage(GetLongPath(path, &slot),
                        L"GetLongPath(" + std::wstring(path) +
                            L"): expected an absolute Windows path");
    EXPECT_EQ(slot.get(), held);
  }
  // The refusal has to come before the system is asked at all.
  EXPECT_TRUE(asked_paths.empty());
}

TEST_F(GetLongPathTest, FillsTheSlotWithThePrefixedLongForm) {
  const std::wstring expected = kPrefix + SystemLongForm(file_);
  // The second path already has the prefix, which must not be added twice.
  for (const std::wstring& path : {file_, kPrefix + file_}) {
    SCOPED_TRACE(testing::Message() << "path: " << path);
    std::unique_ptr<wchar_t[]> slot = Sentinel();
    EXPECT_EQ(GetLongPath(path.c_str(), &slot), L"");
    EXPECT_EQ(std::wstring(slot.get()), expected);
  }
}

TEST_F(GetLongPathTest, AsksTheSystemWithTheDevicePrefix) {
  Script(Scripted::kForward);
  std::unique_ptr<wchar_t[]> slot;
  EXPECT_EQ(GetLongPath(file_.c_str(), &slot), L"");
  // Two equal entries: the size query and the copy.
  EXPECT_EQ(asked_paths, std::vector<std::wstring>(2, kPrefix + file_));
}

TEST_F(GetLongPathTest, MissingFileGivesTheSystemsNotFoundText) {
  if (test::RunningUnderWine()) {
    GTEST_SKIP() << "Wine's GetLongPathNameW with a \\\\?\\ prefix succeeds "
                    "for a missing file and echoes the path";
  }
  const std::wstring missing = folder_.Join(L"missing.txt");
  std::unique_ptr<wchar_t[]> slot = Sentinel();
  const wchar_t* const held = slot.get();
  ExpectModuleMessage(GetLongPath(missing.c_str(), &slot),
                      L"GetLongPathNameW(" + missing + L"): " +
                          util::SystemErrorText(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(slot.get(), held);
}

TEST_F(GetLongPathTest, SystemFailureNamesThePathAsPassedIn) {
  const std::pair<Scripted, DWORD> kCases[] = {
      {Scripted::kFirstFails, ERROR_FILE_NOT_FOUND},
      {Scripted::kSecondFails, ERROR_ACCESS_DENIED},
  };
  for (const auto& [what, error] : kCases) {
    SCOPED_TRACE(testing::Message() << "error " << error);
    Script(what);
    // Without this, the failing first case would leave one entry behind, the next size query would
    // count as call 2 and fail, and the failure during the copy would go untested.
    asked_paths.clear();
    std::unique_ptr<wchar_t[]> slot = Sentinel();
    const wchar_t* const held = slot.get();
    // The message has the path without the prefix, although the system was asked with it.
    ExpectModuleMessage(
        GetLongPath(file_.c_str(), &slot),
        L"GetLongPathNameW(" + file_ + L"): " + util::SystemErrorText(error));
    EXPECT_EQ(slot.get(), held);
  }
}

TEST_F(GetLongPathTest, AsksAgainWhenTheSecondCallNeedsMore) {
  // Worked out before the patch, so that this lookup is neither recorded nor takes one of the
  // scripted turns.
  const std::wstring expected = kPrefix + SystemLongForm(file_);
  Script(Scripted::kSecondNeedsMore);
  std::unique_ptr<wchar_t[]> slot = Sentinel();
  EXPECT_EQ(GetLongPath(file_.c_str(), &slot), L"");
  EXPECT_EQ(std::wstring(slot.get()), expected);
  // The size query, the copy that was told to grow, and the copy that succeeded.
  EXPECT_EQ(asked_paths.size(), 3u);
}

}  // namespace
}  // namespace kiln::windows
