/*
 * Checks how a block of launch data is split into entries and how the block is found at the end of
 * a file. One table of blocks drives both ParseLaunchData and ReferenceMeaning, a second reading
 * of the format that shares only the text decoding; the reference then judges thousands of
 * randomly edited blocks. For accepted blocks, ExpectLookupsOf probes FindLaunchInfo on the parsed
 * result. Refusals are judged by the exact stderr text captured around each call. The file test
 * swaps system calls for failing ones and lifts them before it reads that text back.
 */
#include "launcher/launch_info.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/file_bytes.h"
#include "tests/support/iat_patch.h"
#include "tests/support/scoped_temp_dir.h"
#include "util/encoding.h"
#include "util/win32.h"

namespace kiln::launcher {
namespace {

using namespace std::string_literals;

// The entries are a map, so a row fixes which keys and values come out but not their order; the
// random test compares the order.
struct ParseCase {
  const char* name;
  std::string block;
  bool ok;
  std::map<std::string, std::wstring> entries = {};  // when ok
  std::string message = "";                          // stderr when not ok
};

// gtest reads captured output back in text mode: lines end in "\n" here.
std::string Line(const std::string& message) {
  return "LAUNCHER ERROR: " + message + "\n";
}

// The s suffix gives each block its full length; a plain literal would end at its first NUL. Rows
// with a fault leave the entries empty, even when good entries come before the fault.
const ParseCase kParseCases[] = {
    {"bash_launch_data",
     "binary_type=Bash\0workspace_name=ws\0symlink_runfiles_enabled=0\0"
     "bash_bin_path=bash\0bash_file_rlocationpath=ws/tools/run.sh\0"s,
     true,
     {{"binary_type", L"Bash"},
      {"workspace_name", L"ws"},
      {"symlink_runfiles_enabled", L"0"},
      {"bash_bin_path", L"bash"},
      {"bash_file_rlocationpath", L"ws/tools/run.sh"}}},
    {"value_keeps_further_equal_signs", "x=a=b=c\0"s, true, {{"x", L"a=b=c"}}},
    {"last_entry_without_nul", "a=1\0b=2"s, true, {{"a", L"1"}, {"b", L"2"}}},
    {"nul_bytes_before_and_between_entries",
     "\0\0a=1\0\0\0b=2\0"s,
     true,
     {{"a", L"1"}, {"b", L"2"}}},
    {"empty_value", "x=\0"s, true, {{"x", L""}}},
    {"carriage_return_is_kept",
     "binary_type=Bash\r\0"s,
     true,
     {{"binary_type", L"Bash\r"}}},
    {"keys_differ_in_letter_case",
     "Key=1\0key=2\0"s,
     true,
     {{"Key", L"1"}, {"key", L"2"}}},
    {"value_with_blanks_tabs_and_line_feeds",
     "k= a\tb\nc \0"s,
     true,
     {{"k", L" a\tb\nc "}}},
    {"utf8_value_decoded",
     "p=C:\\\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\0"s,
     true,
     {{"p", L"C:\\\u00e9\u4e2d\U0001F600"}}},
    {"empty_block", ""s, true, {}},

    {"two_nul_bytes_at_the_end",
     "a=1\0\0"s,
     false,
     {},
     Line("Cannot find equal symbol in line: ")},
    {"nul_bytes_only",
     "\0\0\0"s,
     false,
     {},
     Line("Cannot find equal symbol in line: ")},
    {"entry_without_equal_sign",
     "a=1\0x\0"s,
     false,
     {},
     Line("Cannot find equal symbol in line: x")},
    {"entry_starting_with_equal_sign",
     "=x\0"s,
     false,
     {},
     Line("Key is empty string in line: =x")},
    {"empty_key_after_other_entries",
     "binary_type=Bash\0workspace_name=ws\0=x\0"s,
     false,
     {},
     Line("Key is empty string in line: =x")},
    {"empty_key_after_nul_bytes",
     "\0\0=x\0"s,
     false,
     {},
     Line("Key is empty string in line: =x")},
    {"empty_key_as_last_entry_without_nul",
     "a=1\0="s,
     false,
     {},
     Line("Key is empty string in line: =")},
    {"key_given_twice_with_equal_values",
     "k=v\0a=1\0k=v\0"s,
     false,
     {},
     Line("Duplicated launch info key: k")},
    {"first_fault_wins",
     "k=1\0k=2\0nothing\0"s,
     false,
     {},
     Line("Duplicated launch info key: k")},
};

// FindLaunchInfo answers as a map of the entries would, for each key and
// for keys that differ from one by a byte or by letter case.
void ExpectLookupsOf(const std::map<std::string, std::wstring>& entries,
                     const LaunchInfo& info) {
  // The parser stores no empty key, so the lookup of "" must find nothing in whatever it accepted.
  std::vector<std::string> keys = {"", "binary_type"};
  for (const auto& [key, value] : entries) {
    keys.push_back(key);
    keys.push_back(key + "a");
    // This and substr(1) need a key of at least one byte, which holds because an empty key is
    // refused. For "Key" the probes are "Keya", "Ke", "ey" and "kEY".
    keys.push_back(key.substr(0, key.size() - 1));
    keys.push_back(key.substr(1));
    std::string other_case = key;
    // Flipping bit 0x20 swaps the case of an ASCII letter: 'K' is 0x4B and becomes 0x6B, 'k'. The
    // mask keeps bytes from 0x80 up from reaching isalpha as negative values, which would be
    // undefined.
    for (char& c : other_case) c ^= std::isalpha(c & 0xFF) ? 0x20 : 0;
    keys.push_back(other_case);
  }
  for (const std::string& key : keys) {
    // A probe can itself be a stored key, as "k" is when the block holds both "K" and "k", so the
    // map decides what to expect and not the way the probe was made.
    const auto expected = entries.find(key);
    const std::wstring* found = FindLaunchInfo(info, key);
    if (expected == entries.end()) {
      EXPECT_EQ(found, nullptr) << testing::PrintToString(key);
    } else {
      // Guards the dereference below. A failed ASSERT returns from this helper only; the calling
      // test goes on.
      ASSERT_NE(found, nullptr) << testing::PrintToString(key);
      EXPECT_EQ(*found, expected->second) << testing::PrintToString(key);
    }
  }
}

class ParseLaunchDataTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseLaunchDataTest, SplitsEntriesOrReportsTheFault) {
  const ParseCase& c = GetParam();
  LaunchInfo info;
  testing::internal::CaptureStderr();
  const bool ok = ParseLaunchData(c.block, &info);
  std::fflush(stderr);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(ok, c.ok);
  if (ok) {
    const std::map<std::string, std::wstring> entries(info.begin(), info.end());
    EXPECT_EQ(entries, c.entries);
    ExpectLookupsOf(c.entries, info);
    EXPECT_EQ(err, "");
  } else {
    EXPECT_EQ(err, c.message);
  }
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Blocks, ParseLaunchDataTest,
                         testing::ValuesIn(kParseCases),
                         [](const auto& info) { return info.param.name; });

// What a block means, worked out without the reader: cut it at every NUL.
// The NUL after the last entry only ends it, so an empty piece at the very
// end goes; other empty pieces are NUL bytes in front of an entry, or, when no
// entry follows them, an empty entry. Text is decoded as the launcher shows
// it, by the encoding functions that have tests of their own.
struct Meaning {
  bool ok = true;
  std::map<std::string, std::wstring> entries;  // what a lookup answers
  std::vector<std::pair<std::string, std::wstring>> in_order;  // when ok
  std::string message;                                         // when not ok
};

// The launcher prints entry text through a wide string, so bytes that are not valid UTF-8 need not
// reach stderr as they stand in the block. The same trip to wide and back gives the expected text.
std::string AsShown(const std::string& bytes) {
  std::wstring wide;
  std::string shown;
  util::Utf8ToWide(bytes, &wide);
  util::WideToUtf8(wide, &shown);
  return shown;
}

Meaning ReferenceMeaning(const std::string& block) {
  std::vector<std::string> pieces;
  size_t from = 0;
  for (size_t nul; (nul = block.find('\0', from)) != std::string::npos;
       from = nul + 1) {
    pieces.push_back(block.substr(from, nul - from));
  }
  pieces.push_back(block.substr(from));
  // For "a=1\0\0" the pieces are "a=1", "" and ""; one is dropped and the other remains as an
  // empty last entry, a fault. For "a=1\0" only "a=1" remains. An empty block gives a single empty
  // piece, which goes too, leaving nothing to refuse.
  if (pieces.back().empty()) pieces.pop_back();
  const bool ends_in_empty_entry = !pieces.empty() && pieces.back().empty();
  Meaning meaning;
  // A refusal drops the entries gathered so far, as the table's refused rows expect.
  auto refuse = [](const std::string& message) {
    return Meaning{false, {}, {}, Line(message)};
  };
  for (const std::string& piece : pieces) {
    if (piece.empty()) continue;
    // The first equal sign splits the entry: "x=a=b=c" has the key "x" and the value "a=b=c".
    const size_t equal_sign = piece.find('=');
    if (equal_sign == std::string::npos) {
      return refuse("Cannot find equal symbol in line: " + AsShown(piece));
    }
    if (equal_sign == 0) {
      return refuse("Key is empty string in line: " + AsShown(piece));
    }
    const std::string key = piece.substr(0, equal_sign);
    if (meaning.entries.count(key) != 0) {
      return refuse("Duplicated launch info key: " + AsShown(key));
    }
    std::wstring value;
    util::Utf8ToWide(piece.substr(equal_sign + 1), &value);
    meaning.entries[key] = value;
    meaning.in_order.emplace_back(key, value);
  }
  // Comes after the loop because the first fault in the block wins: "x\0\0" is refused for "x",
  // not for the empty entry behind it.
  if (ends_in_empty_entry) return refuse("Cannot find equal symbol in line: ");
  return meaning;
}

// The reference agrees with the table, so that a fault in it shows there.
TEST(ReferenceMeaningTest, AgreesWithTheTable) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.name);
    const Meaning meaning = ReferenceMeaning(c.block);
    ASSERT_EQ(meaning.ok, c.ok);
    EXPECT_EQ(meaning.entries, c.entries);
    EXPECT_EQ(meaning.message, c.message);
  }
}

// Random and mutated blocks: the parser's result is the reference's, the
// entries in the block's order and their lookups, or the one message line of
// the first fault.
TEST(ParseLaunchDataRobustnessTest, RandomAndMutatedBlocks) {
  // The standard fixes the output of mt19937 for a given seed, and plain remainders are used in
  // place of library distributions, so every run builds the same blocks. An added or moved draw
  // changes all the blocks after it.
  constexpr uint32_t kSeed = 20261220;
  std::mt19937 random(kSeed);
  // Each seed sits close to a rule: a NUL between entries and an empty value, empty keys, bytes
  // that are not UTF-8, and a key repeated exactly beside one that differs in case.
  const std::string seeds[] = {
      "binary_type=Bash\0workspace_name=ws\0symlink_runfiles_enabled=0\0"s,
      "a=b=c\0\0d=\0"s, "=\0=\0x"s, "\xc3\xa9=\xff\xfe\0"s, "k=1\0K=2\0k=3\0"s};
  // NUL and the equal sign move the borders of entries, and the few letters make equal keys
  // likely. \xc3\xa9 is one valid UTF-8 character, but either byte alone is not, and \xff never
  // occurs in UTF-8.
  const char alphabet[] = {'\0', '=',    'a',    'b',    '\r',  '\n',
                           ' ',  '\xc3', '\xa9', '\xff', '\x80'};
  // Tallies of the outcomes reached. Without them, a change to the seeds or edits could leave
  // nearly all rounds with one kind of result and the test would still pass.
  int accepted = 0;
  int refused_for_an_empty_key_past_the_first_byte = 0;
  int refused_for_a_repeated_key = 0;
  for (int round = 0; round < 10000; ++round) {
    std::string block = seeds[random() % std::size(seeds)];
    const int edits = random() % 8;
    for (int e = 0; e < edits; ++e) {
      const char c = alphabet[random() % std::size(alphabet)];
      // The position may equal the block's size: an insertion there appends, while the erase and
      // the overwrite have no byte to work on and do nothing.
      const size_t at = block.empty() ? 0 : random() % (block.size() + 1);
      switch (random() % 3) {
        case 0:
          block.insert(at, 1, c);
          break;
        case 1:
          if (at < block.size()) block.erase(at, 1);
          break;
        default:
          if (at < block.size()) block[at] = c;
          break;
      }
    }
    LaunchInfo info;
    testing::internal::CaptureStderr();
    const bool ok = ParseLaunchData(block, &info);
    std::fflush(stderr);
    const std::string err = testing::internal::GetCapturedStderr();
    SCOPED_TRACE(testing::Message()
                 << "seed " << kSeed << " round " << round << " block "
                 << testing::PrintToString(block));
    const Meaning expected = ReferenceMeaning(block);
    ASSERT_EQ(ok, expected.ok);
    if (ok) {
      ++accepted;
      // Compares the vectors themselves, so a change in the order of entries fails here.
      EXPECT_EQ(info, expected.in_order);
      ExpectLookupsOf(expected.entries, info);
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(err, expected.message);
      // A block that starts with an equal sign is refused at its very first entry. Only the
      // others, such as "a=1\0=x", show that the check also works after the reader has moved on.
      if (expected.message.find("Key is empty") != std::string::npos &&
          block[0] != '=') {
        ++refused_for_an_empty_key_past_the_first_byte;
      }
      if (expected.message.find("Duplicated") != std::string::npos) {
        ++refused_for_a_repeated_key;
      }
    }
  }
  // The mix covers both outcomes, the empty key past the first byte and the
  // repeated key.
  EXPECT_GT(accepted, 1000);
  EXPECT_GT(refused_for_an_empty_key_past_the_first_byte, 100);
  EXPECT_GT(refused_for_a_repeated_key, 100);
}

// Reading the tail of a file, before the block is parsed. Each row is a
// file and, where the file alone cannot show it, a system call that fails.
enum class SystemFault { kNone, kNoFile, kSizeUnknown, kReadFails };

BOOL WINAPI FailingGetFileSizeEx(HANDLE, PLARGE_INTEGER) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

// Reports zero bytes as well as failure, so a caller that looks only at the count also sees that
// nothing was read.
BOOL WINAPI FailingReadFile(HANDLE, LPVOID, DWORD, LPDWORD read, LPOVERLAPPED) {
  if (read != nullptr) *read = 0;
  SetLastError(ERROR_READ_FAULT);
  return FALSE;
}

// The names may hold blanks, since they appear only in trace messages and not in test names.
struct SmallFileCase {
  const char* name;
  std::string bytes;
  SystemFault fault;
  std::string message;  // stderr; empty when the block is read
};

TEST(ReadLaunchDataTest, SmallFilesAndFailingCalls) {
  // The length field is the last 8 bytes, lowest byte first. "a=b\0" plus the field makes 12
  // bytes, so 4 lie in front of it: a length of 4 takes them all and 5 is one too many. The rows
  // for the unknown size and the unreadable length use the bytes of the good last row, so only the
  // failing call can cause their message.
  const SmallFileCase kCases[] = {
      {"empty", "", SystemFault::kNone,
       "Launch data is invalid: the file is 0 bytes long, too short for the "
       "8-byte length field"},
      {"seven bytes", "a=b\0\x03\0\0"s, SystemFault::kNone,
       "Launch data is invalid: the file is 7 bytes long, too short for the "
       "8-byte length field"},
      {"no file", "", SystemFault::kNoFile,
       "Cannot open the binary to read launch data"},
      {"size unknown", "a=b\0\x04\0\0\0\0\0\0\0"s, SystemFault::kSizeUnknown,
       "Launch data is invalid: the file is -1 bytes long, too short for the "
       "8-byte length field"},
      {"length unreadable", "a=b\0\x04\0\0\0\0\0\0\0"s, SystemFault::kReadFails,
       "Launch data is invalid: cannot read its length"},
      {"zero length", "\0\0\0\0\0\0\0\0"s, SystemFault::kNone,
       "No data appended, cannot launch anything!"},
      {"length past the start", "a=b\0\x05\0\0\0\0\0\0\0"s, SystemFault::kNone,
       "Launch data is invalid: its length 5 is outside the 4 bytes in front "
       "of the length field"},
      {"negative length", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s,
       SystemFault::kNone,
       "Launch data is invalid: its length -1 is outside the 0 bytes in front "
       "of the length field"},
      {"the whole file is one block", "a=b\0\x04\0\0\0\0\0\0\0"s,
       SystemFault::kNone, ""},
  };
  const test::ScopedTempDir folder;
  for (const SmallFileCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = folder.Join(L"copy.exe").wstring();
    // All rows share one path. Removing the file of the row before is what makes the "no file" row
    // true; on the first row there is nothing to delete, and the result is ignored.
    DeleteFileW(path.c_str());
    if (c.fault != SystemFault::kNoFile) test::WriteFileBytes(path, c.bytes);
    using SizeCall = BOOL WINAPI(HANDLE, PLARGE_INTEGER);
    using ReadCall = BOOL WINAPI(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
    // Set only in the row that needs them, and after the file has been written, so that the setup
    // runs on the real system calls.
    std::optional<test::ScopedIatPatch<SizeCall>> size_patch;
    std::optional<test::ScopedIatPatch<ReadCall>> read_patch;
    if (c.fault == SystemFault::kSizeUnknown) {
      size_patch.emplace("kernel32.dll", "GetFileSizeEx",
                         &FailingGetFileSizeEx);
    }
    if (c.fault == SystemFault::kReadFails) {
      read_patch.emplace("kernel32.dll", "ReadFile", &FailingReadFile);
    }
    LaunchInfo info;
    testing::internal::CaptureStderr();
    const bool ok = ReadLaunchData(path, &info);
    std::fflush(stderr);
    // Both patches go before the captured text is fetched, because that reads a file back and must
    // not meet the failing calls.
    size_patch.reset();
    read_patch.reset();
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.message.empty()) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(err, "");
      EXPECT_EQ(info, (LaunchInfo{{"a", L"b"}}));
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(err, Line(c.message));
    }
  }
}

}  // namespace
}  // namespace kiln::launcher
