// Launcher copies for process-level tests: the built launcher.exe copied
// into a test's folder, with launch data appended.
//
//   ScopedTempDir dir;
//   const std::wstring copy = CopyLauncher(
//       dir, L"prog.exe", LaunchDataBlock({{"binary_type", "Bash"}}));
//   // A block whose length field claims more bytes than there are:
//   CopyLauncher(dir, L"bad.exe", "k=v" + std::string(1, '\0') +
//                                     LengthField(1 << 30));
#ifndef KILN_TESTS_SUPPORT_LAUNCHER_COPY_H_
#define KILN_TESTS_SUPPORT_LAUNCHER_COPY_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_files.h"

namespace kiln::test {

// Keys and values as the bytes to write (values in UTF-8; see utf8.h).
using LaunchEntries = std::vector<std::pair<std::string, std::string>>;

// The 8-byte little-endian length field that ends every block.
std::string LengthField(int64_t length);

// Each entry as key, "=", value and a NUL, then the length of all that.
std::string LaunchDataBlock(const LaunchEntries& entries);

// Copies `source` to `dir` as `file_name` and appends `tail` (any bytes, a
// well-formed block or not). Returns the copy's path; throws
// std::runtime_error when it cannot be made.
std::wstring CopyProgram(const std::wstring& source, const ScopedTempDir& dir,
                         std::wstring_view file_name, std::string_view tail);

// CopyProgram of the built launcher.exe.
std::wstring CopyLauncher(const ScopedTempDir& dir, std::wstring_view file_name,
                          std::string_view tail);

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_LAUNCHER_COPY_H_
