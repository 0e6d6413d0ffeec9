/*
 * Moves whole files between disk and strings through C stdio in binary mode. Both writers share
 * one helper and differ only in the open mode. Reading reports a file that cannot be opened as an
 * empty optional, which ReadExistingFile turns into an exception.
 */
#include "tests/support/file_bytes.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>

namespace kiln::test {
namespace {

namespace fs = std::filesystem;

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// `mode` is "rb", "wb" or "ab". Windows opens by the path's UTF-16 name, so
// that names outside the ANSI code page work too.
File Open(const fs::path& path, std::string_view mode) {
#ifdef _WIN32
  const std::wstring wide_mode(mode.begin(), mode.end());
  return File(_wfopen(path.c_str(), wide_mode.c_str()));
#else
  return File(std::fopen(path.c_str(), std::string(mode).c_str()));
#endif
}

void WriteWithMode(const fs::path& path, std::string_view mode,
                   std::string_view bytes) {
  File file = Open(path, mode);
  if (file == nullptr) {
    throw std::runtime_error("cannot open " + Utf8Name(path));
  }
  // Neither result is checked until the file is closed, so a short write still closes it.
  // release() gives up ownership first, or the deleter would close the handle twice.
  const bool written =
      fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // Closing flushes: a failure there is a failed write too.
  const bool closed = fclose(file.release()) == 0;
  if (!written || !closed) {
    throw std::runtime_error("cannot write " + Utf8Name(path));
  }
}

}  // namespace

std::optional<std::string> ReadFileBytes(const fs::path& path) {
  const File file = Open(path, "rb");
  if (file == nullptr) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  size_t count;
  // A file of 70000 bytes arrives as 65536 and then 4464. An empty file gives an empty string, not
  // nullopt.
  while ((count = fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    bytes.append(buffer, count);
  }
  return bytes;
}

std::string ReadExistingFile(const fs::path& path) {
  std::optional<std::string> bytes = ReadFileBytes(path);
  if (!bytes) throw std::runtime_error("cannot read " + Utf8Name(path));
  return *std::move(bytes);
}

void WriteFileBytes(const fs::path& path, std::string_view bytes) {
  WriteWithMode(path, "wb", bytes);
}

void AppendFileBytes(const fs::path& path, std::string_view bytes) {
  WriteWithMode(path, "ab", bytes);
}

std::string Utf8Name(const fs::path& path) {
  // In C++20 these are char8_t units, a type distinct from char, so they are copied one by one.
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace kiln::test
