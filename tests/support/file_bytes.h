// Whole files as bytes, for tests and their child programs, on Windows and
// on the Linux host. No translation of line ends in either direction.
#ifndef KILN_TESTS_SUPPORT_FILE_BYTES_H_
#define KILN_TESTS_SUPPORT_FILE_BYTES_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kiln::test {

// Nothing when the file cannot be opened: for a test that checks whether
// the file is there.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

// The bytes of a file that must be there: throws std::runtime_error naming
// the path when it cannot be opened.
std::string ReadExistingFile(const std::filesystem::path& path);

// Create or truncate, or extend the file. Throw std::runtime_error naming
// the path when the file cannot be written.
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);
void AppendFileBytes(const std::filesystem::path& path, std::string_view bytes);

// The path as UTF-8 text, as messages and programs' arguments name it.
std::string Utf8Name(const std::filesystem::path& path);

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_FILE_BYTES_H_
