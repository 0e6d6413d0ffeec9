// How a fuzz target reports a broken property: the property and the values
// that break it on standard error, then abort(), which libFuzzer records as
// a crash and saves the input that caused it.
#ifndef KILN_FUZZ_CHECK_H_
#define KILN_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kiln::fuzz {

// Bytes and UTF-16 code units as C-style escaped text, for the report.
std::string Shown(std::string_view bytes);
std::string Shown(std::wstring_view units);

[[noreturn]] inline void Broken(const char* property, const std::string& what) {
  std::fprintf(stderr, "property broken: %s\n%s\n", property, what.c_str());
  std::abort();
}

}  // namespace kiln::fuzz

// CHECK(condition, what): `what` (a std::string expression) is only built
// when the condition fails.
#define KILN_FUZZ_CHECK(condition, what)        \
  do {                                          \
    if (!(condition)) {                         \
      ::kiln::fuzz::Broken(#condition, (what)); \
    }                                           \
  } while (false)

#endif  // KILN_FUZZ_CHECK_H_
