#include "launcher/classpath_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/iat_patch.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/stderr_bytes.h"
#include "util/encoding.h"
#include "util/win32.h"

namespace kiln::launcher {
namespace {

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

std::string Narrow(const std::wstring& text) {
  std::string bytes;
  EXPECT_TRUE(util::WideToUtf8(text, &bytes));
  return bytes;
}

TEST(ClasspathFileTest, TextQuotesTheClassPathWithForwardSlashes) {
  EXPECT_EQ(ClasspathFileText(L"C:\\r\\ws\\a.jar;"), L"\"C:/r/ws/a.jar;\"\n");
  EXPECT_EQ(ClasspathFileText(L"C:\\my dir\\a.jar;\\\\srv\\b.jar;"),
            L"\"C:/my dir/a.jar;//srv/b.jar;\"\n");
  // Quotes are not escaped.
  EXPECT_EQ(ClasspathFileText(L"a\"b;"), L"\"a\"b;\"\n");
  EXPECT_EQ(ClasspathFileText(L""), L"\"\"\n");
}

TEST(ClasspathFileTest, NameSitsBesideTheLauncher) {
  const std::wstring dir_259 = L"C:\\" + std::wstring(229, L'd') + L"\\";
  const std::wstring dir_260 = L"C:\\" + std::wstring(230, L'd') + L"\\";
  const struct {
    std::wstring launcher;
    std::wstring file;
  } kCases[] = {
      {L"C:\\out\\bin\\app.exe", L"C:\\out\\bin\\app-Q7xK2mPa9Z-classpath.txt"},
      {L"C:\\out\\bin\\app.EXE", L"C:\\out\\bin\\app-Q7xK2mPa9Z-classpath.txt"},
      {L"C:\\out\\bin\\app", L"C:\\out\\bin\\app-Q7xK2mPa9Z-classpath.txt"},
      {L"C:\\out\\app.exe.exe", L"C:\\out\\app.exe-Q7xK2mPa9Z-classpath.txt"},
      // 259 units: as it is; 260: the long-path prefix.
      {dir_259 + L"a.exe", dir_259 + L"a-Q7xK2mPa9Z-classpath.txt"},
      {dir_260 + L"a.exe",
       L"\\\\?\\" + dir_260 + L"a-Q7xK2mPa9Z-classpath.txt"},
      {L"\\\\?\\" + dir_260 + L"a.exe",
       L"\\\\?\\" + dir_260 + L"a-Q7xK2mPa9Z-classpath.txt"},
  };
  ASSERT_EQ(kCases[4].file.size(), 259u);
  ASSERT_EQ(kCases[5].file.size(), 264u);
  for (const auto& c : kCases) {
    SCOPED_TRACE(Narrow(c.launcher));
    EXPECT_EQ(ClasspathFilePath(c.launcher, L"Q7xK2mPa9Z"), c.file);
  }
}

class ClasspathFileWriteTest : public testing::Test {
 protected:
  static std::string ReadBytes(const std::wstring& path) {
    std::string bytes;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) return "<missing>";
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
      bytes.append(buffer, n);
    }
    std::fclose(file);
    return bytes;
  }

  // A death test's child, which runs the test again, works in the same
  // folder.
  const test::ScopedTempDir temp_dir_{
      test::ScopedTempDir::InDeathTest::kSameFolder};
  const fs::path dir_ = temp_dir_.path();
};

TEST_F(ClasspathFileWriteTest, WritesTheLineByteForByte) {
  const std::wstring launcher = (dir_ / L"app.exe").wstring();
  const struct {
    const wchar_t* classpath;
    std::string bytes;
  } kCases[] = {
      {L"C:\\r\\ws\\a.jar;", std::string("\"C:/r/ws/a.jar;\"\r\n", 18)},
      {L"C:\\my dir\\a.jar;", "\"C:/my dir/a.jar;\"\r\n"},
      {L"C:\\caf\u00e9\\b.jar;", "\"C:/caf\xc3\xa9/b.jar;\"\r\n"},
      {L"C:\\\U0001F600.jar;", "\"C:/\xf0\x9f\x98\x80.jar;\"\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Narrow(c.classpath));
    const std::wstring path =
        WriteClasspathFile(launcher, L"ID34567890", c.classpath);
    EXPECT_EQ(path, (dir_ / L"app-ID34567890-classpath.txt").wstring());
    EXPECT_EQ(ReadBytes(path), c.bytes);
  }
}

TEST_F(ClasspathFileWriteTest, ReplacesALeftoverFile) {
  const std::wstring launcher = (dir_ / L"app.exe").wstring();
  const std::wstring leftover =
      (dir_ / L"app-ID34567890-classpath.txt").wstring();
  {
    FILE* file = _wfopen(leftover.c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    std::fputs(std::string(500, 'x').c_str(), file);
    std::fclose(file);
  }
  WriteClasspathFile(launcher, L"ID34567890", L"a;");
  EXPECT_EQ(ReadBytes(leftover), "\"a;\"\r\n");
}

TEST_F(ClasspathFileWriteTest, LongNameIsWrittenThroughThePrefix) {
  // 260 units or more: reachable only with the prefix on a Windows without
  // long-path support. The folder itself stays short enough to be made and
  // removed without it.
  const size_t folder_length = 240;
  ASSERT_LT(dir_.wstring().size() + 1, folder_length);
  const fs::path deep =
      dir_ / std::wstring(folder_length - dir_.wstring().size() - 1, L'd');
  fs::create_directories(deep);
  const std::wstring launcher = (deep / L"app.exe").wstring();
  ASSERT_EQ(launcher.size() - 4 + 25, folder_length + 29);
  const std::wstring path = WriteClasspathFile(launcher, L"ID34567890", L"a;");
  EXPECT_EQ(path.substr(0, 4), L"\\\\?\\");
  EXPECT_EQ(ReadBytes(path), "\"a;\"\r\n");
  DeleteFileW(path.c_str());  // beyond what the folder's removal reaches
}

TEST_F(ClasspathFileWriteTest, UnwritableLocationEndsTheLauncher) {
  const std::wstring launcher = (dir_ / L"missing" / L"app.exe").wstring();
  const std::wstring path =
      (dir_ / L"missing" / L"app-ID34567890-classpath.txt").wstring();
  KILN_EXPECT_EXIT_BYTES(
      WriteClasspathFile(launcher, L"ID34567890", L"a;"), ExitedWithCode(1),
      "LAUNCHER ERROR: Couldn't write classpath flagfile: " + Narrow(path) +
          "\r\n");
}

int(__cdecl* real_fclose)(FILE*) = nullptr;

// A close whose flush of the stream's buffer finds the disk full: the
// stream is gone, and the close says that its bytes may not be in the file.
int __cdecl CloseOnAFullDisk(FILE* file) {
  real_fclose(file);
  errno = ENOSPC;
  return EOF;
}

// The line fits the stream's buffer, so only the close writes it: a failing
// close is a file that Java would read as empty.
TEST_F(ClasspathFileWriteTest, FailingCloseEndsTheLauncher) {
  const std::wstring launcher = (dir_ / L"app.exe").wstring();
  const std::wstring path = (dir_ / L"app-ID34567890-classpath.txt").wstring();
  KILN_EXPECT_EXIT_BYTES(
      {
        const test::ScopedIatPatch<int __cdecl(FILE*)> patch(
            "msvcrt.dll", "fclose", &CloseOnAFullDisk);
        real_fclose = patch.original();
        WriteClasspathFile(launcher, L"ID34567890", L"a;");
      },
      ExitedWithCode(1),
      "LAUNCHER ERROR: Couldn't write classpath flagfile: " + Narrow(path) +
          "\r\n");
}

}  // namespace
}  // namespace kiln::launcher
