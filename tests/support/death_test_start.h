// Every Windows test program starts the child of a death test through
// death_test_start.cc, which tries a start once more when Wine fails it with
// its load hiccup (error 1359).
#ifndef KILN_TESTS_SUPPORT_DEATH_TEST_START_H_
#define KILN_TESTS_SUPPORT_DEATH_TEST_START_H_

#include "util/win32.h"

namespace kiln::test {

// What a start goes to behind the retry: the system's CreateProcessA. A
// test of the retry may put another in its place for a while.
extern decltype(&CreateProcessA) death_test_create_process;

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_DEATH_TEST_START_H_
