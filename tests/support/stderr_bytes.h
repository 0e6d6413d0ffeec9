// Test-only: the exact bytes a death test writes on standard error.
//
// gtest reads a death test's standard error back in text mode, which turns
// every "\r\n" into "\n", so its matchers cannot tell a text-mode line from a
// binary one. KILN_EXPECT_EXIT_BYTES runs the statement with standard error
// sent to a file instead, and compares that file's bytes:
//
//   KILN_EXPECT_EXIT_BYTES(LowerCaseCurrentDirectory(), ExitedWithCode(36),
//                          "FATAL: GetCurrentDirectoryW failed (error 5)\r\n");
#ifndef KILN_TESTS_SUPPORT_STDERR_BYTES_H_
#define KILN_TESTS_SUPPORT_STDERR_BYTES_H_

#include <string>
#include <string_view>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace kiln::test {

// A file in the temporary folder named after the running test, `line` and
// `index` (the death tests already run in this test). The death test's child
// runs the test again from its start, so it arrives at the same path.
std::wstring StandardErrorPath(int line, int index);

// Sends everything written to standard error from now on into `path`
// (created or truncated). The stream keeps its translation mode: text mode
// still writes "\n" as "\r\n".
void RedirectStandardError(const std::wstring& path);

// The file's bytes; the file is deleted. Empty when it does not exist.
std::string TakeBytes(const std::wstring& path);

// How many byte-checked death tests this test has started, counting this one.
int NextDeathTestIndex();

}  // namespace kiln::test

// EXPECT_EXIT, with standard error compared byte for byte with `bytes`.
#define KILN_EXPECT_EXIT_BYTES(statement, predicate, bytes)                    \
  do {                                                                         \
    const std::wstring kiln_stderr_path = ::kiln::test::StandardErrorPath(     \
        __LINE__, ::kiln::test::NextDeathTestIndex());                         \
    EXPECT_EXIT(                                                               \
        {                                                                      \
          ::kiln::test::RedirectStandardError(kiln_stderr_path);               \
          statement;                                                           \
        },                                                                     \
        predicate, ::testing::_);                                              \
    if (!::testing::internal::InDeathTestChild()) {                            \
      EXPECT_EQ(::kiln::test::TakeBytes(kiln_stderr_path), std::string(bytes)) \
          << "standard error of: " #statement;                                 \
    }                                                                          \
  } while (false)

#endif  // KILN_TESTS_SUPPORT_STDERR_BYTES_H_
