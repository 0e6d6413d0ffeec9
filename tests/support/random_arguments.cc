#include "tests/support/random_arguments.h"

#include <string_view>

namespace kiln::test {
namespace {

// Half of all runs are of a character that the quoting rules treat
// specially; the rest are of everything a real argument may hold.
constexpr std::wstring_view kSpecial[] = {L" ", L"\t", L"\"", L"\\"};
constexpr std::wstring_view kOrdinary[] = {
    L"a",      L"Z",      L"7",      L"-",          L"=",
    L"/",      L":",      L"\n",     L"\r",         L"\u00e9",
    L"\u00fc", L"\u0416", L"\u4e2d", L"\U0001F600", L"\U0001D11E",
};

// Plain modulo keeps the sequence identical across standard libraries,
// which std::uniform_int_distribution does not promise.
size_t Below(std::mt19937& random, size_t bound) { return random() % bound; }

template <size_t N>
std::wstring_view Pick(std::mt19937& random,
                       const std::wstring_view (&choices)[N]) {
  return choices[Below(random, N)];
}

std::wstring RandomArgument(std::mt19937& random) {
  std::wstring argument;
  for (size_t runs = Below(random, 6); runs > 0; --runs) {
    const std::wstring_view piece = Below(random, 2) == 0
                                        ? Pick(random, kSpecial)
                                        : Pick(random, kOrdinary);
    for (size_t copies = 1 + Below(random, 3); copies > 0; --copies) {
      argument += piece;
    }
  }
  return argument;
}

}  // namespace

std::vector<std::wstring> RandomArguments(std::mt19937& random,
                                          size_t max_count) {
  std::vector<std::wstring> arguments(Below(random, max_count + 1));
  for (std::wstring& argument : arguments) argument = RandomArgument(random);
  return arguments;
}

}  // namespace kiln::test
