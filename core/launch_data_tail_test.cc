#include "core/launch_data_tail.h"

#include <string>

#include "gtest/gtest.h"

namespace kiln::core {
namespace {

using namespace std::string_literals;
using Status = LaunchDataSpan::Status;

struct TailCase {
  const char* name;
  std::string file;
  Status status;
  int64_t length;
  int64_t available;
  int64_t offset;
};

TEST(LocateLaunchDataTest, DecodesAndBoundsTheLengthField) {
  const TailCase kCases[] = {
      {"empty file", "", Status::kTooShort, 0, 0, 0},
      {"7 bytes", "1234567", Status::kTooShort, 0, 0, 0},
      {"only a zero field", "\0\0\0\0\0\0\0\0"s, Status::kNoData, 0, 0, 0},
      {"image, zero field", "MZ\0\0\0\0\0\0\0\0"s, Status::kNoData, 0, 2, 0},
      {"block of 3", "MZa=b\x03\0\0\0\0\0\0\0"s, Status::kBlock, 3, 5, 2},
      {"block is all", "a=b\x03\0\0\0\0\0\0\0"s, Status::kBlock, 3, 3, 0},
      {"one byte too many", "a=b\x04\0\0\0\0\0\0\0"s, Status::kBeyondFile, 4, 3,
       0},
      {"high bytes count", "x\x01\0\0\0\0\0\0\x01"s, Status::kBeyondFile,
       0x0100000000000001, 1, 0},
      {"negative", "ab\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s, Status::kNegative, -1,
       2, 0},
      {"lowest", "\0\0\0\0\0\0\0\x80"s, Status::kNegative, INT64_MIN, 0, 0},
  };
  for (const TailCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const LaunchDataSpan span = LocateLaunchData(c.file);
    EXPECT_EQ(span.status, c.status);
    EXPECT_EQ(span.length, c.length);
    EXPECT_EQ(span.available, c.available);
    EXPECT_EQ(span.offset, c.offset);
  }
}

TEST(LocateLaunchDataTest, SizeAndFieldFromAFileThatIsNotAtHand) {
  const std::string field = "\x05\0\0\0\0\0\0\0"s;
  const struct {
    const char* name;
    int64_t file_size;
    std::string field;
    Status status;
  } kCases[] = {
      {"size unknown", -1, field, Status::kTooShort},
      {"size 7", 7, field, Status::kTooShort},
      {"field not read", 100, "", Status::kFieldUnread},
      {"field cut short", 100, field.substr(0, 7), Status::kFieldUnread},
      {"block", 100, field, Status::kBlock},
      {"block is all", 13, field, Status::kBlock},
      {"beyond", 12, field, Status::kBeyondFile},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LocateLaunchData(c.file_size, c.field).status, c.status);
  }
  const LaunchDataSpan span = LocateLaunchData(100, field);
  EXPECT_EQ(span.offset, 87);
  EXPECT_EQ(span.available, 92);
}

}  // namespace
}  // namespace kiln::core
