/*
 * Checks the index against tables of small MANIFESTs with the answers written out, against a slow
 * model on random text, and on a long list of look-alike paths with their line numbers. In the
 * model, DecodeEveryLine splits the text, passes each line through DecodeAsTheLauncher and keeps
 * the results in a map. Scan is given the same decoder, so both sides replace ill-formed bytes by
 * one rule. The index keeps a view of the scanned bytes, so each test holds its text in place
 * until the last lookup.
 */
#include "core/manifest_index.h"

#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utf8.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace kiln::core {
namespace {

using ::testing::Eq;

using Entries = std::vector<std::pair<std::wstring, std::wstring>>;

// The launcher's decoding as far as the lines need it: up to the first NUL,
// each byte that begins no well-formed sequence replaced by U+FFFD.
std::wstring DecodeAsTheLauncher(std::string_view text) {
  // Without a NUL, find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find('\0'));
  std::wstring decoded;
  while (!text.empty()) {
    const size_t length = Utf8SequenceLength(text);
    if (length == 0) {
      decoded += L'\uFFFD';
      // Only one byte is dropped, so a truncated sequence gives one U+FFFD for each of its bytes:
      // E6 97 before a blank becomes two of them, then the blank.
      text.remove_prefix(1);
      continue;
    }
    // A nonzero length means a well-formed sequence, so the optional holds a value here.
    decoded += *DecodeUtf8(text.substr(0, length));
    text.remove_prefix(length);
  }
  return decoded;
}

// What a MANIFEST means when every line is decoded whole and split at its
// first blank (a line cut by a NUL before any blank is all runfiles path).
// Lines must be well formed.
std::map<std::wstring, std::wstring> DecodeEveryLine(std::string text) {
  text = text.substr(0, text.find('\x1A'));
  std::map<std::wstring, std::wstring> entries;
  size_t start = 0;
  while (start < text.size()) {
    const size_t feed = text.find('\n', start);
    // On a last line without a line feed, `feed` is npos and the count exceeds what is left;
    // substr then stops at the end of the text.
    std::string line = text.substr(start, feed - start);
    // One CR goes, and only before a line feed: "x\r\r\n" keeps "x\r", and a last line that ends
    // in CR, or that 0x1A cut off after one, keeps it.
    if (feed != std::string::npos && !line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    const std::wstring decoded = DecodeAsTheLauncher(line);
    const size_t blank = decoded.find(L' ');
    // emplace leaves an existing entry alone, which makes the first line of a path win. "a\0b x"
    // decodes to "a", has no blank and so maps "a" to an empty real path.
    entries.emplace(decoded.substr(0, blank), blank == std::wstring::npos
                                                  ? L""
                                                  : decoded.substr(blank + 1));
    // npos + 1 wraps to 0, so without this exit the loop would start again at the first line.
    if (feed == std::string::npos) break;
    start = feed + 1;
  }
  return entries;
}

// One MANIFEST that Scan must accept. `found` lists pairs that Find must return and `missing`
// paths that it must not find. An empty `found` also states that the index has no lines, so a case
// with lines needs at least one pair.
struct ScanCase {
  const char* name;
  std::string bytes;
  Entries found;
  std::vector<std::wstring> missing;
};

TEST(ManifestIndexTest, LinesSplitAtFirstBlankFirstLineWins) {
  // Texts with a NUL give their length, as the literal would otherwise end there. The literal with
  // 0x1A before "B" is in two parts because B is a hex digit and would join the escape.
  const ScanCase cases[] = {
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
       {{L"ws/d\u00e9j\u00e0", L"vu/\u0444 D:/\u65e5 \xD83D\xDE00"}},
       {L"ws/d\u00e9j\u00e0 vu/\u0444", L"ws/dej\u00e0"}},
      {"surrogate pair in the runfiles path",
       "ws/\xF0\x9F\x98\x80 x\n",
       {{L"ws/\xD83D\xDE00", L"x"}},
       {L"ws/\xD83D", L"ws/\xDE00"}},
      {"low surrogate DC00 in the runfiles path",
       "ws/\xF0\x9F\x90\x80.sh x\n",
       {{L"ws/\xD83D\xDC00.sh", L"x"}},
       {L"ws/\xD83D.sh"}},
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
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    ManifestIndex index;
    // Scan may write `bad_line` only when it fails, so this value has to survive.
    std::string bad_line = "untouched";
    ASSERT_TRUE(index.Scan(c.bytes, DecodeAsTheLauncher, &bad_line));
    EXPECT_EQ(bad_line, "untouched");
    EXPECT_EQ(index.empty(), c.found.empty());
    for (const auto& [key, value] : c.found) {
      EXPECT_THAT(index.Find(key), Eq(value)) << "key " << key;
    }
    for (const std::wstring& key : c.missing) {
      EXPECT_EQ(index.Find(key), std::nullopt) << "key " << key;
    }
  }
}

TEST(ManifestIndexTest, EmptyLineOrLineWithoutBlankIsRejected) {
  // Each text comes with the expected `bad_line`: the raw bytes of the first bad line, undecoded,
  // so a NUL stays in it. A CR is missing from it only where a line feed followed, and a tab does
  // not count as a blank.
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
    ManifestIndex index;
    std::string bad_line;
    EXPECT_FALSE(index.Scan(bytes, DecodeAsTheLauncher, &bad_line));
    EXPECT_EQ(bad_line, line);
    // Some cases have a good "ws/a" line ahead of the bad one; it must not stay behind in the
    // index.
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.Find(L"ws/a"), std::nullopt);
  }
}

TEST(ManifestIndexTest, ScanReplacesEarlierContent) {
  ManifestIndex index;
  std::string bad_line;
  ASSERT_TRUE(index.Scan("ws/a A\nws/b B\n", DecodeAsTheLauncher, &bad_line));
  // Listed lines are offsets into the scanned text, so one kept from the first call would be read
  // against the second text.
  ASSERT_TRUE(index.Scan("ws/c C\n", DecodeAsTheLauncher, &bad_line));
  EXPECT_EQ(index.Find(L"ws/a"), std::nullopt);
  EXPECT_THAT(index.Find(L"ws/c"), Eq(L"C"));
}

// Random MANIFESTs from bytes that make decoding hard (ill-formed and
// truncated sequences, encoded surrogates, NUL, CR) agree with decoding every
// line, for every runfiles path the lines decode to.
TEST(ManifestIndexTest, AgreesWithDecodingEveryLine) {
  // Neighbouring pieces can join: "\xC3" followed by "\xA9" is a well-formed sequence. No piece
  // holds a line feed or 0x1A, so the loop below alone decides where lines end.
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
  // Gives 0 to count - 1, so `count` must not be 0. The generator is captured by reference; a copy
  // would not advance the one declared above.
  const auto pick = [&random](size_t count) {
    return std::uniform_int_distribution<size_t>(0, count - 1)(random);
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const size_t lines = 1 + pick(6);
    for (size_t l = 0; l < lines; ++l) {
      std::string line;
      // At most four pieces, so that equal and empty runfiles paths turn up often and the
      // first-line rule is exercised.
      for (size_t n = pick(5); n > 0; --n)
        line += pieces[pick(std::size(pieces))];
      line += ' ';  // every line is well formed
      for (size_t n = pick(4); n > 0; --n)
        line += pieces[pick(std::size(pieces))];
      // The last line goes without a line feed about half the time, which covers a final CR that
      // has to stay.
      text += line + (l + 1 < lines || pick(2) == 0 ? "\n" : "");
    }
    const auto expected = DecodeEveryLine(text);
    ManifestIndex index;
    std::string bad_line;
    ASSERT_TRUE(index.Scan(text, DecodeAsTheLauncher, &bad_line))
        << "seed " << kSeed << " round " << round << " bad line " << bad_line;
    // One path at a time, and all of them in one pass.
    std::vector<std::wstring_view> keys;
    for (const auto& [key, value] : expected) {
      ASSERT_THAT(index.Find(key), Eq(value))
          << "seed " << kSeed << " round " << round << ": "
          << testing::PrintToString(text) << " key " << key;
      // The views point into the map's keys, which stay in place as `expected` is const.
      keys.push_back(key);
    }
    const std::vector<std::optional<std::wstring>> found = index.FindEach(keys);
    for (size_t k = 0; k < keys.size(); ++k) {
      // Results come in the order of `keys`; the map is searched by its own key type, hence the
      // copy.
      ASSERT_THAT(found[k], Eq(expected.at(std::wstring(keys[k]))))
          << "seed " << kSeed << " round " << round << ": "
          << testing::PrintToString(text) << " key " << std::wstring(keys[k]);
    }
  }
}

// Paths that differ only where a quick comparison does not look (the
// middle of long paths, or past 4,095 bytes), paths of every size around a
// word, each listed twice, and paths listed nowhere: looked up one at a time
// and all together, in one pass that also has repeated and missing paths,
// with the number of the line each came from.
TEST(ManifestIndexTest, EachPathFindsTheFirstLineOfThatPath) {
  std::vector<std::string> keys;
  // These 26 paths have the same size, 40 bytes, and the same last sixteen, so their tags are
  // equal and only the full comparison in HasKey tells them apart.
  for (char middle = 'a'; middle <= 'z'; ++middle) {
    keys.push_back("ws/long/" + std::string(1, middle) +
                   "/same/ending/of/twenty/bytes.py");
  }
  const std::string huge = "ws/" + std::string(70000, 'h');
  keys.push_back(huge);
  keys.push_back(huge + "i");
  // The tag's size stops at 4,095, so this path of 70,004 bytes and `huge` with 70,003 share a
  // tag: both end in the same sixteen bytes.
  keys.push_back("i" + huge);
  // Sizes run from 4 to 43 bytes, across 8, below which the last word is padded, and 16, from
  // which the word before it counts too. Each path is also a prefix of the longer ones.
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
  std::vector<size_t> expected_lines;
  // Larger than any line number here: 69 keys listed twice make 138 lines.
  constexpr size_t kNotFound = 999;  // left alone
  for (size_t i = 0; i < keys.size(); ++i) {
    paths.push_back(DecodeAsTheLauncher(keys[i]));
    expected.push_back(L"C:/v0/" + std::to_wstring(i));
    expected_lines.push_back(i + 1);
  }
  // The first of these has the tag of the 26 listed above. The 69,999-byte one has the tag of
  // `huge` and is a prefix of it, so only the missing blank after it rules it out. The last
  // contains a blank, and FindEach leaves such a path out of the pass.
  for (const std::wstring& absent : std::vector<std::wstring>{
           L"ws/long/A/same/ending/of/twenty/bytes.py",
           DecodeAsTheLauncher(huge + "j"),
           DecodeAsTheLauncher(huge.substr(0, 69999)),
           L"ws/" + std::wstring(41, L'k'), L"ws", L"", L"ws/k k"}) {
    paths.push_back(absent);
    expected.push_back(std::nullopt);
    expected_lines.push_back(kNotFound);
  }
  // Both requests have their own slot in the tag table, and one line must answer both.
  paths.push_back(paths[3]);  // asked twice
  expected.push_back(expected[3]);
  expected_lines.push_back(expected_lines[3]);
  ManifestIndex index;
  std::string bad_line;
  ASSERT_TRUE(index.Scan(text, DecodeAsTheLauncher, &bad_line));
  EXPECT_EQ(index.size(), 2 * keys.size());
  // Made only once `paths` has stopped growing, since a reallocation could leave the views
  // dangling.
  const std::vector<std::wstring_view> views(paths.begin(), paths.end());
  // FindEach writes by index and does not resize, so there must be an element for each path.
  std::vector<size_t> lines(paths.size(), kNotFound);
  const std::vector<std::optional<std::wstring>> found =
      index.FindEach(views, &lines);
  EXPECT_EQ(lines, expected_lines);
  for (size_t i = 0; i < paths.size(); ++i) {
    // The message gives the size because some paths have 70,000 units.
    EXPECT_EQ(found[i], expected[i])
        << "path of " << paths[i].size() << " units";
    EXPECT_EQ(index.Find(paths[i]), expected[i])
        << "path of " << paths[i].size() << " units";
  }
}

}  // namespace
}  // namespace kiln::core
