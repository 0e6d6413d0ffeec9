// A file opened for reading in binary mode, without denying other readers or
// writers, and closed when the object goes.
#ifndef KILN_UTIL_BINARY_FILE_H_
#define KILN_UTIL_BINARY_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/handle.h"

namespace kiln::launcher {

class BinaryFile {
 public:
  // `path` must already be in its absolute Windows form. is_open() tells.
  explicit BinaryFile(std::wstring_view path);

  bool is_open() const;

  // The file's size in bytes, or -1 when the system cannot tell.
  int64_t Size() const;

  // Reads up to `count` bytes from `offset`; returns the number read (fewer
  // at the end of the file or on a read error).
  size_t ReadAt(int64_t offset, void* buffer, size_t count) const;

  // The whole file; false when it cannot be read completely.
  bool ReadAll(std::string* bytes) const;

 private:
  FileHandle handle_;
};

}  // namespace kiln::launcher

#endif  // KILN_UTIL_BINARY_FILE_H_
