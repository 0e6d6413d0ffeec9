// The launcher as a process: reading its own tail, parsing the launch data
// and dispatching on binary_type, with every message as the bytes that reach
// standard error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/launcher_copy.h"
#include "tests/support/process_runner.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_files.h"
#include "util/win32.h"

namespace kiln::test {
namespace {

using namespace std::string_literals;

// Builds one complete error line as raw bytes. The CRLF is part of what the tests compare, so an
// expected message of two lines is two of these results joined.
std::string Line(const std::string& text) {
  return "LAUNCHER ERROR: " + text + "\r\n";
}
// Follows the specific message whenever the launch data can't be parsed. Cases whose data parses
// but can't be used, such as a missing binary_type, expect their own line without this one.
const std::string kParseFailed = Line("Failed to parse launch info.");

std::string FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  // The high half is widened to 64 bits before the shift; shifting a 32-bit DWORD by 32 would be
  // undefined.
  return std::to_string((uint64_t{data.nFileSizeHigh} << 32) |
                        data.nFileSizeLow);
}

struct TailCase {
  // Serves as the test's name suffix, so it must be unique and hold only letters, digits and
  // underscores. The test body also compares it to find the case it fills in itself.
  const char* name;
  // Holds NUL bytes, hence the s-suffixed literals in the table; a plain literal would be cut at
  // its first NUL.
  std::string tail;
  std::string err;  // "@" stands for the bytes in front of the length field
};

// The built launcher ends in zero padding, so an unchanged copy has a zero
// length field.
const TailCase kTailCases[] = {
    {"no_data_appended", "",
     Line("No data appended, cannot launch anything!") + kParseFailed},
    {"entry_without_equal_sign", "binary_type=Bash\0x\0"s + LengthField(19),
     Line("Cannot find equal symbol in line: x") + kParseFailed},
    {"entry_with_empty_key", "=Bash\0"s + LengthField(6),
     Line("Key is empty string in line: =Bash") + kParseFailed},
    {"empty_key_after_other_entries",
     "binary_type=Bash\0workspace_name=ws\0=x\0"s + LengthField(38),
     Line("Key is empty string in line: =x") + kParseFailed},
    {"empty_key_after_nul_bytes", "\0\0=Bash\0"s + LengthField(8),
     Line("Key is empty string in line: =Bash") + kParseFailed},
    {"key_given_twice", "k=1\0k=1\0"s + LengthField(8),
     Line("Duplicated launch info key: k") + kParseFailed},
    {"negative_length", "k=v\0"s + LengthField(-4),
     Line("Launch data is invalid: its length -4 is outside the @ bytes in "
          "front of the length field") +
         kParseFailed},
    {"length_beyond_the_file", "k=v\0"s + LengthField(int64_t{1} << 40),
     Line("Launch data is invalid: its length 1099511627776 is outside the @ "
          "bytes in front of the length field") +
         kParseFailed},
    {"length_one_past_the_file", "", ""},  // filled in by the test
    {"binary_type_missing", "workspace_name=ws\0"s + LengthField(18),
     Line("Cannot find key \"binary_type\" from launch data.")},
};

class LaunchDataTailTest : public testing::TestWithParam<TailCase> {};

TEST_P(LaunchDataTailTest, RefusesWithItsMessages) {
  // A copy, because the tail and the expected text may be rewritten below.
  TailCase c = GetParam();
  ScopedTempDir dir;
  const std::wstring plain = CopyLauncher(dir, L"plain.exe", "");
  const std::string image_size = FileSize(plain);
  // The length field takes 8 bytes, so they are subtracted. For an image of 1000 bytes and the
  // tail "k=v\0" plus field (12 bytes), this gives 1004.
  const std::string before_length =
      std::to_string(std::stoull(image_size) + c.tail.size() - 8);
  if (c.name == std::string("length_one_past_the_file")) {
    // Exactly the whole image would be a block; one more byte is not.
    const int64_t length = std::stoll(image_size) + 1;
    // The tail is the field alone, so the bytes in front of it are exactly the image: 1000 bytes
    // give length 1001 and a message naming 1000.
    c.tail = LengthField(length);
    c.err =
        Line("Launch data is invalid: its length " + std::to_string(length) +
             " is outside the " + std::to_string(length - 1) +
             " bytes in front of the length field") +
        kParseFailed;
  } else if (const size_t at = c.err.find('@'); at != std::string::npos) {
    c.err.replace(at, 1, before_length);
  }
  const ProcessResult result =
      RunProgram(CopyLauncher(dir, L"tool.exe", c.tail), {});
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.exit_code, 1u);
}

INSTANTIATE_TEST_SUITE_P(Tails, LaunchDataTailTest,
                         testing::ValuesIn(kTailCases),
                         [](const auto& info) { return info.param.name; });

TEST(DispatchTest, UnknownBinaryTypes) {
  ScopedTempDir dir;
  int copies = 0;
  // Matching is exact: case, trailing blanks, a carriage return and extra letters all count. The
  // empty value is still a present key, so it reaches the dispatch instead of the missing-key
  // message.
  for (const std::string type :
       {"java", "JAVA", "Bash ", "", "Bash\r", "Pythonx"}) {
    // Prints the value quoted and escaped, so the empty type and the carriage return stay visible
    // in a failure.
    SCOPED_TRACE(testing::PrintToString(type));
    const std::wstring name = L"tool" + std::to_wstring(copies++) + L".exe";
    const ProcessResult result = RunProgram(
        CopyLauncher(dir, name,
                     LaunchDataBlock({{"binary_type", type},
                                      {"workspace_name", "ws"},
                                      {"symlink_runfiles_enabled", "0"}})),
        {});
    EXPECT_EQ(result.err, Line("Unknown binary type, cannot launch anything."));
    EXPECT_EQ(result.exit_code, 1u);
  }
}

// Launch-data values and paths are shown as UTF-8 whatever their letters.
TEST(DispatchTest, NonLatinTextReachesStandardErrorAsUtf8) {
  ScopedTempDir dir;
  const ProcessResult result = RunProgram(
      CopyLauncher(dir, L"tool.exe",
                   LaunchDataBlock({{"binary_type", "Bash"},
                                    {"workspace_name", "ws"},
                                    {"symlink_runfiles_enabled", "0"},
                                    {"bash_bin_path",
                                     "/usr/\xd0\x9f\xd1\x83\xd1\x82\xd1\x8c/"
                                     "\xe4\xb8\xad"}})),
      {});
  EXPECT_EQ(result.err,
            Line("Couldn't convert /usr/\xd0\x9f\xd1\x83\xd1\x82\xd1\x8c/"
                 "\xe4\xb8\xad to absolute Windows path: Unix-style paths "
                 "are unsupported"));
  EXPECT_EQ(result.exit_code, 1u);

  // The same check on the parser's path: an entry without "=" is quoted back. The length counts
  // bytes, here four two-byte letters and the NUL.
  const ProcessResult entry = RunProgram(
      CopyLauncher(dir, L"entry.exe",
                   "\xd0\x9a\xd0\xbb\xd1\x8e\xc3\xa9\0"s + LengthField(9)),
      {});
  EXPECT_EQ(entry.err, Line("Cannot find equal symbol in line: "
                            "\xd0\x9a\xd0\xbb\xd1\x8e\xc3\xa9") +
                           kParseFailed);
}

// Random and mutated tails: every run ends, with exit code 1 and a launcher
// message, or 37 and the decoding message; no crash and no hang.
TEST(LaunchDataRobustnessTest, RandomAndMutatedTailsEndCleanly) {
  constexpr uint32_t kSeed = 4242;
  // The generator's sequence is fixed by the standard and is used through plain remainders, so the
  // edits repeat on every run. Adding or reordering a draw changes all the rounds after it.
  std::mt19937 random(kSeed);
  ScopedTempDir dir;
  const int64_t image = std::stoll(FileSize(CopyLauncher(dir, L"p.exe", "")));
  // These 35 bytes parse but lack bash_bin_path, so a round without edits must still end in an
  // error.
  const std::string valid = "binary_type=Bash\0workspace_name=ws\0"s;
  for (int round = 0; round < 200; ++round) {
    std::string block = valid;
    for (int e = random() % 6; e > 0; --e) {
      // The end position is included: an insertion there appends, while an overwrite there is
      // skipped because no byte exists to replace.
      const size_t at = random() % (block.size() + 1);
      // Seven characters, counting the leading NUL. NUL and "=" disturb the entry structure; 0xff
      // is never valid UTF-8, and 0xc3 is valid only before a continuation byte.
      const char c = "\0=\xff\xc3 ax"[random() % 7];
      if (random() % 2) {
        block.insert(at, 1, c);
      } else if (at < block.size()) {
        block[at] = c;
      }
    }
    const int64_t actual = static_cast<int64_t>(block.size());
    // Lengths count back from the field. For a 35-byte block, 34 loses the first letter and 36
    // takes in the image's last byte. Image plus block is the largest length that fits, and one
    // more is just outside; the 64-bit extremes probe overflow in the range check.
    const int64_t lengths[] = {
        actual,    actual - 1,     actual + 1,
        -actual,   image + actual, image + actual + 1,
        INT64_MIN, INT64_MAX,      static_cast<int64_t>(random())};
    const int64_t length = lengths[random() % std::size(lengths)];
    const std::string tail = block + LengthField(length);
    SCOPED_TRACE(testing::Message()
                 << "seed " << kSeed << " round " << round << " length "
                 << length << " block " << testing::PrintToString(block));
    RunOptions options;
    // Bounds each run, since a hang is one of the outcomes ruled out here.
    options.timeout = std::chrono::seconds(20);
    const ProcessResult result = RunProgram(
        CopyLauncher(dir, L"r" + std::to_wstring(round) + L".exe", tail), {},
        options);
    // Edited bytes may no longer be UTF-8, which ends the launcher with this code and a message
    // without the usual prefix. Any other code must be 1, so a crash's exception code fails the
    // test.
    if (result.exit_code == 37) {
      EXPECT_THAT(result.err, testing::StartsWith("CstringToWstring: "));
    } else {
      EXPECT_EQ(result.exit_code, 1u);
      EXPECT_THAT(result.err, testing::StartsWith("LAUNCHER ERROR: "));
    }
  }
}

}  // namespace
}  // namespace kiln::test
