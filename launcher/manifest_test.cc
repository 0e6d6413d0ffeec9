#include "launcher/manifest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/runfiles_folder.h"
#include "tests/support/scoped_environment_variable.h"
#include "tests/support/stderr_bytes.h"
#include "util/encoding.h"
#include "util/win32.h"

namespace kiln::launcher {
namespace {

namespace fs = std::filesystem;
using ::testing::Eq;
using ::testing::ExitedWithCode;

using Entries = std::vector<std::pair<std::wstring, std::wstring>>;

// What a MANIFEST means when every line is decoded whole and split at its
// first blank (a line cut by a NUL before any blank is all runfiles path).
// Lines must be well formed.
std::map<std::wstring, std::wstring> DecodeEveryLine(std::string text) {
  text = text.substr(0, text.find('\x1A'));
  std::map<std::wstring, std::wstring> entries;
  size_t start = 0;
  while (start < text.size()) {
    const size_t feed = text.find('\n', start);
    std::string line = text.substr(start, feed - start);
    if (feed != std::string::npos && !line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    const std::wstring decoded = CstringToWstring(line);
    const size_t blank = decoded.find(L' ');
    entries.emplace(decoded.substr(0, blank), blank == std::wstring::npos
                                                  ? L""
                                                  : decoded.substr(blank + 1));
    if (feed == std::string::npos) break;
    start = feed + 1;
  }
  return entries;
}

struct ParseCase {
  const char* name;
  std::string bytes;
  Entries found;
  std::vector<std::wstring> missing;
};

TEST(ManifestParseTest, LinesSplitAtFirstBlankFirstLineWins) {
  const ParseCase cases[] = {
      // Line ends.
      {"lf", "ws/a A\nws/b B\n", {{L"ws/a", L"A"}, {L"ws/b", L"B"}}, {}},
      {"crlf", "ws/a A\r\nws/b B\r\n", {{L"ws/a", L"A"}, {L"ws/b", L"B"}}, {}},
      {"last line without lf",
       "ws/a A\nws/b B",
       {{L"ws/a", L"A"}, {L"ws/b", L"B"}},
       {}},
      {"cr not before lf stays",
       "ws/a x\ry\r\r\nws/b z\r",
       {{L"ws/a", L"x\ry\r"}, {L"ws/b", L"z\r"}},
       {}},
      {"empty file", "", {}, {L""}},
      // 0x1A ends the file, wherever it is.
      {"eof byte between lines",
       "ws/a A\n\x1Aws/b B\n",
       {{L"ws/a", L"A"}},
       {L"ws/b"}},
      {"eof byte inside a line",
       "ws/a A\x1A"
       "B\nws/b B\n",
       {{L"ws/a", L"A"}},
       {L"ws/b"}},
      {"eof byte hides a bad line",
       "ws/a A\r\x1A\n\nnoblank",
       {{L"ws/a", L"A\r"}},
       {}},
      {"eof byte first", "\x1Aws/a A\n", {}, {L"ws/a"}},
      // Splitting.
      {"blanks in the real path",
       "ws/a b c\n",
       {{L"ws/a", L"b c"}},
       {L"ws/a b"}},
      {"empty real path", "ws/a \n", {{L"ws/a", L""}}, {}},
      {"empty runfiles path", " C:/x\n", {{L"", L"C:/x"}}, {}},
      {"only a blank", " \n", {{L"", L""}}, {}},
      {"non-ascii runfiles path",
       "ws/d\xC3\xA9j\xC3\xA0 vu/\xD1\x84 D:/\xE6\x97\xA5 \xF0\x9F\x98\x80\n",
       {{L"ws/d\u00e9j\u00e0", L"vu/\u0444 D:/\u65e5 \U0001F600"}},
       {L"ws/d\u00e9j\u00e0 vu/\u0444", L"ws/dej\u00e0"}},
      {"surrogate pair in the runfiles path",
       "ws/\xF0\x9F\x98\x80 x\n",
       {{L"ws/\U0001F600", L"x"}},
       {L"ws/\xD83D", L"ws/\xDE00"}},
      // Lookups.
      {"first line wins",
       "ws/a first\nws/b B\nws/a second\n",
       {{L"ws/a", L"first"}, {L"ws/b", L"B"}},
       {}},
      {"case-sensitive",
       "ws/Pkg/F x\n",
       {{L"ws/Pkg/F", L"x"}},
       {L"ws/pkg/f", L"WS/Pkg/F"}},
      {"long runfiles path",
       std::string(400, 'a') + "/\xC3\xA9 x\n",
       {{std::wstring(400, L'a') + L"/\u00e9", L"x"}},
       {std::wstring(400, L'a') + L"/e"}},
      {"no prefix match",
       "ws/abc x\n",
       {{L"ws/abc", L"x"}},
       {L"ws/ab", L"ws/abcd", L"ws/abc "}},
      // Decoding ends at a NUL and replaces ill-formed bytes.
      {"nul in the real path",
       std::string("ws/a x\0y\n", 9),
       {{L"ws/a", L"x"}},
       {}},
      {"nul in the runfiles path",
       std::string("ws/a\0b x\n", 9),
       {{L"ws/a", L""}},
       {std::wstring(L"ws/a\0b", 6)}},
      {"ill-formed bytes equal their replacement",
       "ws/\xFF first\nws/\xEF\xBF\xBD second\nws/\xFE third\n",
       {{L"ws/\uFFFD", L"first"}},
       {L"ws/\xFF"}},
      {"replacement first",
       "ws/\xEF\xBF\xBD first\nws/\xFF second\n",
       {{L"ws/\uFFFD", L"first"}},
       {}},
      {"ill-formed real path", "ws/a \xFFx\n", {{L"ws/a", L"\uFFFDx"}}, {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    Manifest manifest;
    std::string bad_line = "untouched";
    ASSERT_TRUE(manifest.Parse(c.bytes, &bad_line));
    EXPECT_EQ(bad_line, "untouched");
    EXPECT_EQ(manifest.empty(), c.found.empty());
    for (const auto& [key, value] : c.found) {
      EXPECT_THAT(manifest.Find(key), Eq(value)) << "key " << key;
    }
    for (const std::wstring& key : c.missing) {
      EXPECT_EQ(manifest.Find(key), std::nullopt) << "key " << key;
    }
  }
}

TEST(ManifestParseTest, EmptyLineOrLineWithoutBlankIsRejected) {
  const std::pair<std::string, std::string> cases[] = {
      {"ws/a A\n\n", ""},  // two final line feeds
      {"ws/a A\r\n\r\n", ""},
      {"\n", ""},
      {"\r\n", ""},
      {"\nws/a A\n", ""},
      {"ws/a A\nws/b\nws/c C\n", "ws/b"},
      {"ws/a A\nws/b", "ws/b"},
      {"ws/a A\nws/b\r\n", "ws/b"},
      {"ws/a\r", "ws/a\r"},
      {"ws/a\tA\n", "ws/a\tA"},
      {std::string("ws/a\0A\n", 7), std::string("ws/a\0A", 6)},
      {"ws/a\x1A A\n", "ws/a"},
      {"ws/a A\nnoblank\nalso bad\n", "noblank"},
  };
  for (const auto& [bytes, line] : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    Manifest manifest;
    std::string bad_line;
    EXPECT_FALSE(manifest.Parse(bytes, &bad_line));
    EXPECT_EQ(bad_line, line);
    EXPECT_TRUE(manifest.empty());
    EXPECT_EQ(manifest.Find(L"ws/a"), std::nullopt);
  }
}

TEST(ManifestParseTest, ParseReplacesEarlierContent) {
  Manifest manifest;
  std::string bad_line;
  ASSERT_TRUE(manifest.Parse("ws/a A\nws/b B\n", &bad_line));
  ASSERT_TRUE(manifest.Parse("ws/c C\n", &bad_line));
  EXPECT_EQ(manifest.Find(L"ws/a"), std::nullopt);
  EXPECT_THAT(manifest.Find(L"ws/c"), Eq(L"C"));
}

// Random MANIFESTs from bytes that make decoding hard (ill-formed and
// truncated sequences, encoded surrogates, NUL, CR) agree with decoding every
// line, for every runfiles path the lines decode to.
TEST(ManifestParseTest, AgreesWithDecodingEveryLine) {
  const std::string pieces[] = {"a",
                                "B",
                                "/",
                                " ",
                                "\r",
                                std::string(1, '\0'),
                                "\xFF",
                                "\xC3",
                                "\xA9",
                                "\xC3\xA9",
                                "\xEF\xBF\xBD",
                                "\xED\xA0\x80",
                                "\xE6\x97",
                                "\xF0\x9F\x98\x80",
                                "\xF0\x9F",
                                "\xC0\xAF",
                                "\xF4\x90\x80\x80"};
  constexpr uint32_t kSeed = 20240611;
  std::mt19937 random(kSeed);
  const auto pick = [&random](size_t count) {
    return std::uniform_int_distribution<size_t>(0, count - 1)(random);
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const size_t lines = 1 + pick(6);
    for (size_t l = 0; l < lines; ++l) {
      std::string line;
      for (size_t n = pick(5); n > 0; --n)
        line += pieces[pick(std::size(pieces))];
      line += ' ';  // every line is well formed
      for (size_t n = pick(4); n > 0; --n)
        line += pieces[pick(std::size(pieces))];
      text += line + (l + 1 < lines || pick(2) == 0 ? "\n" : "");
    }
    const auto expected = DecodeEveryLine(text);
    Manifest manifest;
    std::string bad_line;
    ASSERT_TRUE(manifest.Parse(text, &bad_line))
        << "seed " << kSeed << " round " << round << " bad line " << bad_line;
    // One path at a time, and all of them in one pass.
    std::vector<std::wstring_view> keys;
    for (const auto& [key, value] : expected) {
      ASSERT_THAT(manifest.Find(key), Eq(value))
          << "seed " << kSeed << " round " << round << ": "
          << testing::PrintToString(text) << " key " << key;
      keys.push_back(key);
    }
    const std::vector<std::optional<std::wstring>> found =
        manifest.FindEach(keys);
    for (size_t k = 0; k < keys.size(); ++k) {
      ASSERT_THAT(found[k], Eq(expected.at(std::wstring(keys[k]))))
          << "seed " << kSeed << " round " << round << ": "
          << testing::PrintToString(text) << " key " << std::wstring(keys[k]);
    }
  }
}

// Paths that differ only where a quick comparison does not look (the
// middle of long paths, or past 4,095 bytes), paths of every size around a
// word, each listed twice, and paths listed nowhere: looked up one at a time
// and all together, in one pass that also has repeated and missing paths.
TEST(ManifestParseTest, EachPathFindsTheFirstLineOfThatPath) {
  std::vector<std::string> keys;
  for (char middle = 'a'; middle <= 'z'; ++middle) {
    keys.push_back("ws/long/" + std::string(1, middle) +
                   "/same/ending/of/twenty/bytes.py");
  }
  const std::string huge = "ws/" + std::string(70000, 'h');
  keys.push_back(huge);
  keys.push_back(huge + "i");
  keys.push_back("i" + huge);
  for (size_t size = 1; size <= 40; ++size) {
    keys.push_back("ws/" + std::string(size, 'k'));
  }
  std::string text;
  for (int copy = 0; copy < 2; ++copy) {  // the second copies must lose
    for (size_t i = 0; i < keys.size(); ++i) {
      text += keys[i] + " C:/v" + std::to_string(copy) + "/" +
              std::to_string(i) + "\n";
    }
  }
  std::vector<std::wstring> paths;
  std::vector<std::optional<std::wstring>> expected;
  for (size_t i = 0; i < keys.size(); ++i) {
    paths.push_back(CstringToWstring(keys[i]));
    expected.push_back(L"C:/v0/" + std::to_wstring(i));
  }
  for (const std::wstring& absent : std::vector<std::wstring>{
           L"ws/long/A/same/ending/of/twenty/bytes.py",
           CstringToWstring(huge + "j"),
           CstringToWstring(huge.substr(0, 69999)),
           L"ws/" + std::wstring(41, L'k'), L"ws", L"", L"ws/k k"}) {
    paths.push_back(absent);
    expected.push_back(std::nullopt);
  }
  paths.push_back(paths[3]);  // asked twice
  expected.push_back(expected[3]);
  Manifest manifest;
  std::string bad_line;
  ASSERT_TRUE(manifest.Parse(text, &bad_line));
  const std::vector<std::wstring_view> views(paths.begin(), paths.end());
  const std::vector<std::optional<std::wstring>> found =
      manifest.FindEach(views);
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(found[i], expected[i])
        << "path of " << paths[i].size() << " units";
    EXPECT_EQ(manifest.Find(paths[i]), expected[i])
        << "path of " << paths[i].size() << " units";
  }
}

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
