/*
 * Builds launch data blocks in memory and makes program copies that carry such bytes at their end.
 * The copy is made first and the tail is then appended to it, so the source stays untouched.
 */
#include "tests/support/launcher_copy.h"

#include <stdexcept>

#include "core/launch_data_tail.h"
#include "tests/support/file_bytes.h"
#include "tests/support/utf8.h"
#include "util/win32.h"

namespace kiln::test {

std::string LengthField(int64_t length) {
  return core::EncodeLengthField(length);
}

std::string LaunchDataBlock(const LaunchEntries& entries) {
  std::string block;
  for (const auto& [key, value] : entries) {
    block += key;
    block += '=';
    block += value;
    block += '\0';
  }
  // The length leaves out its own 8 bytes: binary_type=Bash with its NUL gives 17, in a block of
  // 25 bytes.
  return block + LengthField(static_cast<int64_t>(block.size()));
}

std::wstring CopyProgram(const std::wstring& source, const ScopedTempDir& dir,
                         std::wstring_view file_name, std::string_view tail) {
  const std::wstring copy = dir.Join(file_name);
  // Refusing an existing file keeps a reused name from replacing an earlier copy.
  if (!CopyFileW(source.c_str(), copy.c_str(), /*bFailIfExists=*/TRUE)) {
    // Read at once, before building the message can change it.
    const DWORD error = GetLastError();
    throw std::runtime_error("cannot copy " + ToUtf8(source) + " to " +
                             ToUtf8(copy) + ": error " + std::to_string(error));
  }
  AppendFileBytes(copy, tail);
  return copy;
}

std::wstring CopyLauncher(const ScopedTempDir& dir, std::wstring_view file_name,
                          std::string_view tail) {
  return CopyProgram(LauncherExe(), dir, file_name, tail);
}

}  // namespace kiln::test
