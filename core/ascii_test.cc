#include "core/ascii.h"

#include <string>

#include "gtest/gtest.h"

namespace kiln::core {
namespace {

using namespace std::string_literals;

TEST(AsciiTest, FoldsOnlyTheLettersAToZ) {
  EXPECT_EQ(AsciiLower(L"ABC xyz @[`{ \u00C4\u0130"),
            L"abc xyz @[`{ \u00C4\u0130");
  const struct {
    std::string a;
    std::string b;
    bool equal;
  } kCases[] = {
      {"Java", "jAVA", true},
      {"Python", "PYTHON", true},
      {"", "", true},
      {"Bash", "Bas", false},
      {"Bas", "Bash", false},
      {"@", "`", false},                // the bytes in front of A and a
      {"[", "{", false},                // and after Z and z
      {"\xC4", "\xE4", false},          // Latin-1 letters stay as they are
      {"\xC3\x84", "\xC3\xA4", false},  // and so does UTF-8
      {"a\0b"s, "A\0B"s, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(AsciiEqualIgnoringCase(c.a, c.b), c.equal);
  }
}

}  // namespace
}  // namespace kiln::core
