#include "util/binary_file.h"

#include <string>
#include <utility>

#include "util/win32.h"

namespace kiln::launcher {

BinaryFile::BinaryFile(std::wstring_view path)
    : handle_(CreateFileW(std::wstring(path).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}

bool BinaryFile::is_open() const { return handle_.valid(); }

int64_t BinaryFile::Size() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_.get(), &size)) return -1;
  return size.QuadPart;
}

size_t BinaryFile::ReadAt(int64_t offset, void* buffer, size_t count) const {
  size_t total = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (total < count) {
    // ReadFile takes at most 4 GiB - 1 per call, and positions through the
    // OVERLAPPED record even on a synchronous handle.
    const DWORD chunk = static_cast<DWORD>(
        count - total < 0x40000000 ? count - total : 0x40000000);
    OVERLAPPED at = {};
    const uint64_t position = static_cast<uint64_t>(offset) + total;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD read = 0;
    if (!ReadFile(handle_.get(), bytes + total, chunk, &read, &at) ||
        read == 0) {
      break;
    }
    total += read;
  }
  return total;
}

bool BinaryFile::ReadAll(std::string* bytes) const {
  const int64_t size = Size();
  if (size < 0 || static_cast<uint64_t>(size) > SIZE_MAX / 2) return false;
  std::string content(static_cast<size_t>(size), '\0');
  if (ReadAt(0, content.data(), content.size()) != content.size()) {
    return false;
  }
  *bytes = std::move(content);
  return true;
}

}  // namespace kiln::launcher
