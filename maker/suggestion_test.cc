/*
 * Checks the distance by itself, then the choice of a name that is built on it. The first table
 * has cases for each kind of edit, and the second tries names on both sides of the limit of two
 * edits.
 */
#include "maker/suggestion.h"

#include <string>

#include "gtest/gtest.h"

namespace kiln::maker {
namespace {

TEST(EditDistanceTest, CountsEachKindOfEdit) {
  const struct {
    const char* a;
    const char* b;
    size_t distance;
  } kCases[] = {
      {"", "", 0},
      {"abc", "abc", 0},
      {"", "abc", 3},
      {"abc", "", 3},
      {"launcher", "launchr", 1},         // removed
      {"launcher", "launchere", 1},       // inserted
      {"launcher", "launchet", 1},        // replaced
      {"python", "pyhton", 1},            // neighbours swapped
      {"Binary_Type", "binary_type", 0},  // letter case does not count
      {"ab", "ba", 1},
      {"abc", "ca", 3},  // a swap is not edited again
      {"kitten", "sitting", 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(EditDistance(c.a, c.b), c.distance);
    // An insertion one way is a removal the other way, so both orders must give the same distance.
    EXPECT_EQ(EditDistance(c.b, c.a), c.distance);
  }
}

// "bsh_bn_path" lacks two letters and is still matched; with a third one gone the result is empty.
TEST(ClosestKnownTest, WithinTwoEditsTheClosestFirst) {
  constexpr std::string_view kKnown[] = {"python_bin_path",
                                         "python_file_short_path",
                                         "bash_bin_path", "--launcher"};
  const struct {
    const char* given;
    const char* closest;  // empty: none is close enough
  } kCases[] = {
      {"pyhton_bin_path", "python_bin_path"},
      {"python_file_shortpath", "python_file_short_path"},
      {"PYTHON_BIN_PATH", "python_bin_path"},
      {"bsh_bn_path", "bash_bin_path"},
      {"bsh_bn_pth", ""},  // three edits
      {"--launchr", "--launcher"},
      {"x", ""},
      {"", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.given);
    // An empty expected string equals the empty view returned when no name is close enough.
    EXPECT_EQ(ClosestKnown(c.given, kKnown), c.closest);
  }
}

}  // namespace
}  // namespace kiln::maker
