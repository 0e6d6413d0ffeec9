#include "util/file_system.h"

#include <string>

#include "gtest/gtest.h"
#include "tests/support/current_directory.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/stderr_bytes.h"
#include "util/win32.h"

namespace kiln::util {
namespace {

using ::testing::ExitedWithCode;

// A folder holding the file "plain.txt" and the folder "sub", which is also
// the current directory.
class FileQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFileBytes(folder_.Join(L"plain.txt"), "text");
    ASSERT_TRUE(test::MakeFolder(folder_.Join(L"sub")));
    ASSERT_TRUE(current_.ok());
  }

  test::ScopedTempDir folder_;
  test::ScopedCurrentDirectory current_{folder_.path()};
};

struct ExistenceCase {
  std::wstring path;
  bool file;
  bool directory;
};

TEST_F(FileQueriesTest, TellsFilesFromFoldersAndMissingPaths) {
  const ExistenceCase kCases[] = {
      {folder_.Join(L"plain.txt"), true, false},
      {folder_.Join(L"sub"), false, true},
      {folder_.Join(L"missing"), false, false},
      {folder_.Join(L"missing\\deeper.txt"), false, false},
      // Relative to the current directory, with either separator.
      {L"plain.txt", true, false},
      {L"./sub/../plain.txt", true, false},
      {L"sub", false, true},
      {L"missing", false, false},
  };
  for (const ExistenceCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "path: " << c.path);
    EXPECT_EQ(FileExists(c.path), c.file);
    EXPECT_EQ(DirectoryExists(c.path), c.directory);
  }
}

TEST_F(FileQueriesTest, RelativeNameIsLookedUpInTheCurrentDirectoryOnly) {
  // cmd.exe is found on PATH, but not in the current directory.
  wchar_t found[MAX_PATH];
  ASSERT_NE(SearchPathW(nullptr, L"cmd.exe", nullptr, MAX_PATH, found, nullptr),
            0u);
  EXPECT_FALSE(FileExists(L"cmd.exe"));
  test::WriteFileBytes(folder_.Join(L"bash.exe"), "MZ");
  EXPECT_TRUE(FileExists(L"bash.exe"));
}

// For the folders of PATH: whatever they name, the answer is a yes or a no.
TEST_F(FileQueriesTest, FileExistsAtNeverEndsTheLauncher) {
  const std::pair<std::wstring, bool> kCases[] = {
      {folder_.Join(L"plain.txt"), true},
      {folder_.Join(L"sub"), false},
      {folder_.Join(L"missing"), false},
      // Taken as they are: a device path, and a drive-relative path, which
      // FileExists refuses.
      {L"\\\\?\\" + folder_.Join(L"plain.txt").wstring(), true},
      {L"C:no-such-file", false},
  };
  for (const auto& [path, file] : kCases) {
    EXPECT_EQ(FileExistsAt(path), file) << "path: " << path;
  }
}

TEST_F(FileQueriesTest, DeletesFilesOnly) {
  EXPECT_TRUE(DeleteFileAt(L"plain.txt"));
  EXPECT_FALSE(FileExists(folder_.Join(L"plain.txt").wstring()));
  EXPECT_FALSE(DeleteFileAt(L"plain.txt"));
  EXPECT_FALSE(DeleteFileAt(L"sub"));
  EXPECT_TRUE(DirectoryExists(L"sub"));
}

TEST_F(FileQueriesTest, UnconvertiblePathEndsTheLauncher) {
  constexpr char kLine[] =
      "LAUNCHER ERROR: Couldn't convert /usr/bin/bash to absolute Windows "
      "path: Unix-style paths are unsupported\r\n";
  KILN_EXPECT_EXIT_BYTES(FileExists(L"/usr/bin/bash"), ExitedWithCode(1),
                         kLine);
  KILN_EXPECT_EXIT_BYTES(DirectoryExists(L"/usr/bin/bash"), ExitedWithCode(1),
                         kLine);
  KILN_EXPECT_EXIT_BYTES(DeleteFileAt(L"/usr/bin/bash"), ExitedWithCode(1),
                         kLine);
  KILN_EXPECT_EXIT_BYTES(
      FileExists(L"\\\\server\\share\\x"), ExitedWithCode(1),
      "LAUNCHER ERROR: Couldn't convert \\\\server\\share\\x "
      "to absolute Windows path: network paths are "
      "unsupported\r\n");
}

}  // namespace
}  // namespace kiln::util
