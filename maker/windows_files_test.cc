// launcher-maker.exe's file handling that only Windows has: the application
// manifest, the `\\?\` form of every name, and a target that something holds
// open for a moment (an antivirus scanner, an indexer).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_runner.h"
#include "tests/support/utf8.h"
#include "util/win32.h"

namespace kiln::maker {
namespace {

namespace fs = std::filesystem;
using test::BuildFile;
using test::ReadExistingFile;
using test::RunTool;
using test::RunToolWhoseReplacementFails;
using test::ToolResult;
using test::ToUtf8;
using test::Utf8Name;
using test::WriteFileBytes;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class MakerFilesTest : public ::testing::Test {
 protected:
  // Writes a Bash copy of the built launcher to `output` (UTF-8).
  static std::vector<std::string> WriteArguments(const std::string& output) {
    return {"write",
            "-l",
            Utf8Name(BuildFile("launcher/launcher.exe")),
            "-o",
            output,
            "binary_type=Bash",
            "workspace_name=ws",
            "symlink_runfiles_enabled=0",
            "bash_bin_path=bash",
            "bash_file_rlocationpath=ws/run.sh"};
  }

  std::vector<std::string> FolderContent() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(dir_.path())) {
      names.push_back(Utf8Name(entry.path().filename()));
    }
    return names;
  }

  test::ScopedTempDir dir_;
  const fs::path target_ = dir_.Join(L"copy.exe");
};

// The resource as the loader finds it in the file; empty when there is none.
std::string ManifestOf(const fs::path& program) {
  const HMODULE module =
      LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return "";
  std::string manifest;
  if (const HRSRC found =
          FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
    const HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded == nullptr ? nullptr : LockResource(loaded);
    if (data != nullptr) {
      manifest.assign(static_cast<const char*>(data),
                      SizeofResource(module, found));
    }
  }
  FreeLibrary(module);
  return manifest;
}

// Its rights are the caller's, it is long-path aware: the launcher's own
// manifest, which the launcher's resource test reads element by element.
TEST_F(MakerFilesTest, ManifestIsTheLaunchers) {
  const std::string manifest =
      ManifestOf(BuildFile("maker/launcher-maker.exe"));
  EXPECT_THAT(manifest, HasSubstr(R"(level="asInvoker")"));
  EXPECT_THAT(manifest, HasSubstr("true</longPathAware>"));
  EXPECT_EQ(manifest, ManifestOf(BuildFile("launcher/launcher.exe")));
}

// Names longer than 260 characters, with "." and ".." segments and forward
// slashes: the `\\?\` form takes none of them literally.
TEST_F(MakerFilesTest, LongNamesWithDotSegmentsReachTheirFile) {
  fs::path deep = dir_.path();
  for (int i = 0; i < 12; ++i) deep /= std::wstring(24, L'a' + i);
  fs::create_directories(deep);
  const std::string long_name = Utf8Name(deep) + "/x/../copy.exe";
  ASSERT_GT(long_name.size(), 300u);
  ToolResult result = RunTool(WriteArguments(long_name));
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(ReadExistingFile(deep / L"copy.exe").substr(0, 2), "MZ");
  result = RunTool({"show", long_name});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("binary_type=Bash"));
}

TEST_F(MakerFilesTest, ReplacementWaitsForAHolderThatLetsGo) {
  WriteFileBytes(target_, "old");
  // Held without delete sharing, as a scanner holds a file it reads.
  const HANDLE held = CreateFileW(
      target_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  // Let go of within the tool's 2 s of retries, after its first tries.
  std::thread release([held] {
    Sleep(1000);
    CloseHandle(held);
  });
  const ToolResult result = RunTool(WriteArguments(Utf8Name(target_)));
  release.join();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadExistingFile(target_).substr(0, 2), "MZ");
  EXPECT_EQ(FolderContent(), std::vector<std::string>{"copy.exe"});
}

// The system's text for a code, as the tool shows it: UTF-8, without the
// closing line break.
std::string SystemText(DWORD code) {
  wchar_t text[512];
  DWORD count =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, text, 512, nullptr);
  while (count > 0 && (text[count - 1] == L'\n' || text[count - 1] == L'\r')) {
    --count;
  }
  return ToUtf8(std::wstring_view(text, count));
}

TEST_F(MakerFilesTest, HolderThatStaysGivesOneMessageWithTheSystemsText) {
  WriteFileBytes(target_, "old");
  const ToolResult result =
      RunToolWhoseReplacementFails(WriteArguments(Utf8Name(target_)), target_);
  EXPECT_EQ(result.exit_code, 1);
  const std::string start = "launcher-maker: error: cannot write " +
                            Utf8Name(target_) + ": cannot rename " +
                            Utf8Name(target_) + ".tmp";
  EXPECT_THAT(result.err, StartsWith(start));
  std::smatch reason;
  ASSERT_TRUE(std::regex_search(
      result.err, reason,
      std::regex(
          R"(^[^\n]* to it: ([^\n]*) \(error (\d+), still after 2000 ms of retries\)\n$)")))
      << result.err;
  const DWORD code = std::stoul(reason[2].str());
  EXPECT_THAT(code,
              ::testing::AnyOf(ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
                               ERROR_LOCK_VIOLATION));
  EXPECT_EQ(reason[1], SystemText(code));
  EXPECT_EQ(ReadExistingFile(target_), "old");
  EXPECT_EQ(FolderContent(), std::vector<std::string>{"copy.exe"});
}

}  // namespace
}  // namespace kiln::maker
