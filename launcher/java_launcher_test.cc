#include "launcher/java_launcher.h"

#include <set>
#include <string>

#include "gtest/gtest.h"

namespace kiln::launcher {
namespace {

constexpr wchar_t kAlphabet[] =
    L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

TEST(RandomAlnumStringTest, DrawsFromTheWholeAlphabet) {
  const std::wstring id = RandomAlnumString(10);
  ASSERT_EQ(id.size(), 10u);
  EXPECT_NE(RandomAlnumString(10), id);
  // Every character turns up among 6200: a source confined to a few values
  // (an unfilled or partly filled buffer) misses most of them.
  const std::wstring many = RandomAlnumString(6200);
  ASSERT_EQ(many.find_first_not_of(kAlphabet), std::wstring::npos);
  EXPECT_EQ(std::set<wchar_t>(many.begin(), many.end()).size(), 62u);
}

}  // namespace
}  // namespace kiln::launcher
