// A file opened for reading in binary mode, without denying other readers or
// writers, and closed when the object goes.
#ifndef KILN_UTIL_BINARY_FILE_H_
#define KILN_UTIL_BINARY_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/handle.h"

namespace kiln::util {

struct MappedRange;  // in the list of views whose faults end the process

// A read-only view of the start of a file, unmapped when the object goes;
// move-only. Its pages are read from the file when first touched, and that
// read can fail (a network share gone, a medium removed): the process then
// ends with the view's message instead of crashing.
class FileView {
 public:
  FileView() = default;
  FileView(FileView&& other) noexcept;
  FileView& operator=(FileView&& other) noexcept;
  ~FileView();

  std::string_view bytes() const;

 private:
  friend class BinaryFile;
  MappedRange* range_ = nullptr;
};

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

  // The first `size` bytes (not 0) of the file, mapped; false when the
  // system cannot map them. Reading them later ends the launcher with
  // `fault_message` when the system cannot page them in.
  bool Map(size_t size, std::wstring fault_message, FileView* view) const;

 private:
  FileHandle handle_;
};

}  // namespace kiln::util

#endif  // KILN_UTIL_BINARY_FILE_H_
