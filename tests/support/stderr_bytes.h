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
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_temp_dir.h"

namespace kiln::test {

// Sends everything written to standard error from now on into `path`
// (created or truncated). The stream keeps its translation mode: text mode
// still writes "\n" as "\r\n".
void RedirectStandardError(const std::wstring& path);

}  // namespace kiln::test

// EXPECT_EXIT, with standard error compared byte for byte with `bytes`. The
// death test's child runs the test again from its start and so arrives at
// the same folder for the file.
#define KILN_EXPECT_EXIT_BYTES(statement, predicate, bytes)                 \
  do {                                                                      \
    const ::kiln::test::ScopedTempDir kiln_stderr_dir(                      \
        ::kiln::test::ScopedTempDir::InDeathTest::kSameFolder);             \
    const std::wstring kiln_stderr_path =                                   \
        kiln_stderr_dir.Join(L"stderr.bin").wstring();                      \
    EXPECT_EXIT(                                                            \
        {                                                                   \
          ::kiln::test::RedirectStandardError(kiln_stderr_path);            \
          statement;                                                        \
        },                                                                  \
        predicate, ::testing::_);                                           \
    if (!::testing::internal::InDeathTestChild()) {                         \
      EXPECT_EQ(::kiln::test::ReadFileBytes(kiln_stderr_path).value_or(""), \
                std::string(bytes))                                         \
          << "standard error of: " #statement;                              \
    }                                                                       \
  } while (false)

#endif  // KILN_TESTS_SUPPORT_STDERR_BYTES_H_
