#include "launcher/manifest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/runfiles_folder.h"
#include "tests/support/scoped_environment_variable.h"
#include "tests/support/stderr_bytes.h"
#include "util/win32.h"

// The lines' rules are core/manifest_index.h's; these show what the system
// adds: where the file is found, its mapping, its decoder and the messages.
namespace kiln::launcher {
namespace {

namespace fs = std::filesystem;
using ::testing::Eq;
using ::testing::ExitedWithCode;

// Each test runs in a fresh folder as current directory, with the runfiles
// variables cleared; both are restored afterwards.
class ManifestFileTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }

  void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(dir_ / path.parent_path());
    std::ofstream(dir_ / path, std::ios::binary) << bytes;
  }

  // The folder's path with forward slashes.
  std::wstring Slashed(const std::wstring& relative) const {
    std::wstring path = dir_.wstring() + L"\\" + relative;
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return path;
  }

  // Initialised with {}, which Clang 14 needs for a const member whose
  // class has no constructor of its own.
  const test::ScopedRunfilesFolder folder_{};
  const fs::path dir_ = folder_.path();
};

TEST_F(ManifestFileTest, LocateManifestTakesTheFirstExistingCandidate) {
  struct Case {
    const char* name;
    std::vector<std::wstring> files;  // relative to the folder
    std::optional<std::wstring> manifest_file;
    std::optional<std::wstring> runfiles_dir;
    std::wstring expected;  // relative to the folder, or "" for none
  };
  const std::wstring kInside = L"Tool.exe.runfiles/MANIFEST";
  const std::wstring kBeside = L"Tool.exe.runfiles_manifest";
  const Case cases[] = {
      {"nothing", {}, {}, {}, L""},
      {"inside the default directory", {kInside}, {}, {}, kInside},
      {"beside it", {kBeside}, {}, {}, kBeside},
      {"inside wins over beside", {kInside, kBeside}, {}, {}, kInside},
      {"runfiles dir", {L"rd/MANIFEST", kInside}, {}, L"@rd", L"rd/MANIFEST"},
      {"runfiles dir without manifest", {kBeside}, {}, L"@rd", kBeside},
      {"no manifest anywhere", {L"rd/x"}, {}, L"@rd", L""},
      {"empty runfiles dir", {kInside}, {}, L"", kInside},
      {"manifest file wins",
       {L"m.txt", L"rd/MANIFEST", kInside},
       L"@m.txt",
       L"@rd",
       L"m.txt"},
      {"missing manifest file",
       {L"rd/MANIFEST"},
       L"@gone.txt",
       L"@rd",
       L"rd/MANIFEST"},
      {"manifest file is a directory",
       {L"sub/x", kBeside},
       L"@sub",
       {},
       kBeside},
      {"empty manifest file variable", {kInside}, L"", {}, kInside},
      {"backslashes become slashes",
       {L"a/b/MANIFEST"},
       {},
       L"@a\\b",
       L"a/b/MANIFEST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(dir_)) {
      fs::remove_all(entry);  // the folder itself is the current directory
    }
    for (const std::wstring& file : c.files) WriteFile(file, "ws/a b\n");
    // "@" stands for the folder.
    const auto in_folder = [this](const std::optional<std::wstring>& value) {
      if (!value || !value->starts_with(L"@")) return value;
      return std::optional(dir_.wstring() + L"\\" + value->substr(1));
    };
    test::SetEnvironmentValue(L"RUNFILES_MANIFEST_FILE",
                              in_folder(c.manifest_file));
    test::SetEnvironmentValue(L"RUNFILES_DIR", in_folder(c.runfiles_dir));
    EXPECT_EQ(LocateManifest(dir_.wstring() + L"\\Tool.exe"),
              c.expected.empty() ? L"" : Slashed(c.expected));
  }
}

TEST_F(ManifestFileTest, LocateManifestAddsExeSuffixAndKeepsRelativePaths) {
  WriteFile(L"tool.exe.runfiles_manifest", "ws/a b\n");
  EXPECT_EQ(LocateManifest(dir_.wstring() + L"\\tool"),
            Slashed(L"tool.exe.runfiles_manifest"));
  WriteFile(L"sub/m.txt", "ws/a b\n");
  test::SetEnvironmentValue(L"RUNFILES_MANIFEST_FILE", L"sub\\m.txt");
  EXPECT_EQ(LocateManifest(dir_.wstring() + L"\\tool"), L"sub/m.txt");
}

TEST_F(ManifestFileTest, LoadManifestReadsTheFileInTextMode) {
  WriteFile(L"MANIFEST",
            "ws/a C:/out/a\r\nws/\xC3\xA9 D:/x y\r\nws/a later\n\x1Anoblank\n");
  Manifest manifest;
  LoadManifest(Slashed(L"MANIFEST"), &manifest);
  EXPECT_THAT(manifest.Find(L"ws/a"), Eq(L"C:/out/a"));
  EXPECT_THAT(manifest.Find(L"ws/\u00e9"), Eq(L"D:/x y"));
}

// Lines that are not plain UTF-8 go through the launcher's decoder, which
// ends at a NUL and replaces ill-formed bytes.
TEST_F(ManifestFileTest, LoadManifestDecodesOddLinesAsTheLauncherDoes) {
  using namespace std::string_literals;
  WriteFile(L"MANIFEST", "ws/\xFF first\nws/a \xFFx\nws/b\0c d\n"s);
  Manifest manifest;
  LoadManifest(Slashed(L"MANIFEST"), &manifest);
  EXPECT_THAT(manifest.Find(L"ws/\uFFFD"), Eq(L"first"));
  EXPECT_THAT(manifest.Find(L"ws/a"), Eq(L"\uFFFDx"));
  EXPECT_THAT(manifest.Find(L"ws/b"), Eq(L""));
}

TEST_F(ManifestFileTest, LoadManifestOfAnEmptyFileIsEmpty) {
  WriteFile(L"MANIFEST", "");
  Manifest manifest;
  LoadManifest(L"MANIFEST", &manifest);
  EXPECT_TRUE(manifest.empty());
}

TEST_F(ManifestFileTest, LoadManifestEndsTheLauncherOnABadFile) {
  struct Case {
    const char* name;
    std::string bytes;  // no file when empty
    std::wstring path;
    std::string message;
  };
  const Case cases[] = {
      {"two final line feeds", "ws/a b\n\n", L"MANIFEST",
       "Wrong MANIFEST format at line: "},
      {"line without blank", "ws/a b\r\nws/c\r\n", L"MANIFEST",
       "Wrong MANIFEST format at line: ws/c"},
      {"missing file, path as given", "", L"n\u00f6/such/MANIFEST",
       "Couldn't open MANIFEST file: n\xC3\xB6/such/MANIFEST"},
      {"directory", "", L".", "Couldn't open MANIFEST file: ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.bytes.empty()) WriteFile(c.path, c.bytes);
    KILN_EXPECT_EXIT_BYTES(
        {
          Manifest manifest;
          LoadManifest(c.path, &manifest);
        },
        ExitedWithCode(1), "LAUNCHER ERROR: " + c.message + "\r\n");
  }
}

}  // namespace
}  // namespace kiln::launcher
