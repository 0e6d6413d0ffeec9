#include "tests/support/file_bytes.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "tests/support/utf8.h"

namespace kiln::test {
namespace {

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

void WriteWithMode(const std::wstring& path, const wchar_t* mode,
                   std::string_view bytes) {
  File file(_wfopen(path.c_str(), mode));
  if (file == nullptr) throw std::runtime_error("cannot open " + ToUtf8(path));
  const bool written =
      fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // Closing flushes: a failure there is a failed write too.
  const bool closed = fclose(file.release()) == 0;
  if (!written || !closed) {
    throw std::runtime_error("cannot write " + ToUtf8(path));
  }
}

}  // namespace

std::optional<std::string> ReadFileBytes(const std::wstring& path) {
  File file(_wfopen(path.c_str(), L"rb"));
  if (file == nullptr) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    bytes.append(buffer, count);
  }
  return bytes;
}

void WriteFileBytes(const std::wstring& path, std::string_view bytes) {
  WriteWithMode(path, L"wb", bytes);
}

void AppendFileBytes(const std::wstring& path, std::string_view bytes) {
  WriteWithMode(path, L"ab", bytes);
}

}  // namespace kiln::test
