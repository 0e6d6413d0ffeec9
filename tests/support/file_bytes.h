// Whole files as bytes, for tests and their child programs. No translation
// of line ends in either direction.
#ifndef KILN_TESTS_SUPPORT_FILE_BYTES_H_
#define KILN_TESTS_SUPPORT_FILE_BYTES_H_

#include <optional>
#include <string>
#include <string_view>

namespace kiln::test {

// Nothing when the file cannot be opened.
std::optional<std::string> ReadFileBytes(const std::wstring& path);

// Create or truncate, or extend the file. Throw std::runtime_error naming
// the path when the file cannot be written.
void WriteFileBytes(const std::wstring& path, std::string_view bytes);
void AppendFileBytes(const std::wstring& path, std::string_view bytes);

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_FILE_BYTES_H_
