#include "core/number_text.h"

#include <cstdint>
#include <limits>
#include <string>

#include "gtest/gtest.h"

namespace kiln::core {
namespace {

TEST(NumberTextTest, WritesEachBaseAsTheStandardWould) {
  struct Case {
    int64_t number;
    int base;
    const char* text;
  };
  const Case cases[] = {
      {0, 10, "0"},
      {7, 10, "7"},
      {10, 10, "10"},
      {-1, 10, "-1"},
      {1234567890, 10, "1234567890"},
      {std::numeric_limits<int64_t>::max(), 10, "9223372036854775807"},
      {std::numeric_limits<int64_t>::min(), 10, "-9223372036854775808"},
      {0, 16, "0"},
      {0xC0000005, 16, "c0000005"},
      {-255, 16, "-ff"},
      {std::numeric_limits<int64_t>::min(), 16, "-8000000000000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberText(c.number, c.base), c.text)
        << c.number << " in base " << c.base;
  }
}

TEST(NumberTextTest, WideTextHasTheSameDigits) {
  EXPECT_EQ(WideNumberText(-42), L"-42");
  EXPECT_EQ(WideNumberText(0), L"0");
}

}  // namespace
}  // namespace kiln::core
