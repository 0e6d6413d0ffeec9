// Random argument vectors for the quoting round trips. Arguments are made of
// runs of the characters that the splitting rules treat specially (blank,
// tab, double quote, backslash) mixed with ordinary, control, non-ASCII and
// non-BMP characters, so that every special run appears at the start, the
// middle and the end of arguments, and empty arguments appear too.
#ifndef KILN_TESTS_SUPPORT_RANDOM_ARGUMENTS_H_
#define KILN_TESTS_SUPPORT_RANDOM_ARGUMENTS_H_

#include <random>
#include <string>
#include <vector>

namespace kiln::test {

// Up to `max_count` arguments. Deterministic for a given generator state.
std::vector<std::wstring> RandomArguments(std::mt19937& random,
                                          size_t max_count = 8);

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_RANDOM_ARGUMENTS_H_
