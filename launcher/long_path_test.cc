#include "launcher/long_path.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "core/ascii.h"
#include "gtest/gtest.h"
#include "src/main/native/windows/file.h"
#include "tests/support/current_directory.h"
#include "tests/support/file_bytes.h"
#include "tests/support/iat_patch.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/stderr_bytes.h"
#include "tests/support/wine.h"
#include "util/encoding.h"
#include "util/win32.h"

namespace kiln::launcher {
namespace {

using ::kiln::test::ScopedIatPatch;
using ::testing::ExitedWithCode;

constexpr wchar_t kPrefix[] = L"\\\\?\\";

// The long form of an existing path, as the system gives it without a device
// prefix.
std::wstring SystemLongForm(const std::wstring& path) {
  wchar_t buffer[MAX_PATH * 4];
  const DWORD length = GetLongPathNameW(path.c_str(), buffer, MAX_PATH * 4);
  return std::wstring(buffer, length);
}

DWORD WINAPI FailingGetLongPathNameW(LPCWSTR, LPWSTR, DWORD) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}

class ToLongWindowsPathTest : public ::testing::Test {
 protected:
  void SetUp() override { test::WriteFileBytes(file_, "x"); }

  test::ScopedTempDir folder_;
  const std::wstring file_ = folder_.Join(L"A Long File Name \u00E9.txt");
};

// What a text-mode stream writes for `text`.
std::string TextModeBytes(std::string text) {
  for (size_t at = text.find('\n'); at != std::string::npos;
       at = text.find('\n', at + 2)) {
    text.insert(at, 1, '\r');
  }
  return text;
}

std::string Utf8(const std::wstring& text) {
  std::string utf8;
  EXPECT_TRUE(util::WideToUtf8(text, &utf8));
  return utf8;
}

TEST_F(ToLongWindowsPathTest, GivesTheAbsoluteLongForm) {
  const std::wstring expected = SystemLongForm(file_);
  EXPECT_EQ(ToLongWindowsPath(file_), expected);
  EXPECT_EQ(ToLongWindowsPath(kPrefix + file_), expected);
  // A relative path is put under the current directory, which comes
  // lower-cased; the system may or may not restore the case of the names it
  // did not have to expand.
  test::ScopedCurrentDirectory inside(folder_.path());
  ASSERT_TRUE(inside.ok());
  EXPECT_EQ(
      core::AsciiLower(ToLongWindowsPath(L"./A Long File Name \u00E9.txt")),
      core::AsciiLower(expected));
}

TEST_F(ToLongWindowsPathTest, ExpandsShortNames) {
  if (test::RunningUnderWine()) {
    GTEST_SKIP() << "Wine's GetLongPathNameW with a \\\\?\\ prefix does not "
                    "expand 8.3 short names";
  }
  wchar_t short_form[MAX_PATH];
  const DWORD length = GetShortPathNameW(file_.c_str(), short_form, MAX_PATH);
  ASSERT_NE(length, 0u);
  const std::wstring short_path(short_form, length);
  const std::wstring long_path = SystemLongForm(file_);
  if (short_path == long_path) {
    GTEST_SKIP() << "the volume makes no 8.3 short names";
  }
  EXPECT_EQ(ToLongWindowsPath(short_path), long_path);
}

TEST_F(ToLongWindowsPathTest, ReportsAFailureAndReturnsNothing) {
  // The death test's child runs in a folder of its own, so the path is one
  // that both processes spell alike; the scripted failure needs no file.
  const std::wstring path = L"C:\\kiln\\Missing Name \u00E9.txt";
  const ScopedIatPatch<DWORD WINAPI(LPCWSTR, LPWSTR, DWORD)> patch(
      "kernel32.dll", "GetLongPathNameW", &FailingGetLongPathNameW);
  std::unique_ptr<wchar_t[]> slot;
  const std::wstring message =
      windows::GetLongPath((kPrefix + path).c_str(), &slot);
  ASSERT_FALSE(message.empty());
  // The system's text ends with its own line break, so the line ends with a
  // blank one.
  KILN_EXPECT_EXIT_BYTES(
      std::exit(ToLongWindowsPath(path).empty() ? 0 : 2), ExitedWithCode(0),
      TextModeBytes("LAUNCHER ERROR: Failed to get long path for " +
                    Utf8(path) + ": " + Utf8(message) + "\n"));
}

TEST_F(ToLongWindowsPathTest, EndsForAnUnconvertiblePath) {
  KILN_EXPECT_EXIT_BYTES(ToLongWindowsPath(L"C:foo"), ExitedWithCode(1),
                         "LAUNCHER ERROR: Couldn't convert C:foo to absolute "
                         "Windows path: working-directory relative paths are "
                         "unsupported\r\n");
}

}  // namespace
}  // namespace kiln::launcher
