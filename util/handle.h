// A handle of the system, closed when the object goes; move-only. The traits
// say which value means "none": the file functions return
// INVALID_HANDLE_VALUE, the process and thread functions nullptr. The header
// keeps the system headers away from its includers: a HANDLE is a void*.
#ifndef KILN_UTIL_HANDLE_H_
#define KILN_UTIL_HANDLE_H_

#include <cstdint>
#include <utility>

namespace kiln::util {

// CloseHandle, for a handle that is not the traits' invalid value.
void CloseSystemHandle(void* handle);

template <typename Traits>
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(void* handle) : handle_(handle) {}
  ScopedHandle(ScopedHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, Traits::Invalid())) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~ScopedHandle() {
    if (valid()) CloseSystemHandle(handle_);
  }

  bool valid() const { return handle_ != Traits::Invalid(); }
  void* get() const { return handle_; }

 private:
  void* handle_ = Traits::Invalid();
};

struct FileHandleTraits {
  static void* Invalid() {
    return reinterpret_cast<void*>(static_cast<intptr_t>(-1));
  }
};

struct ObjectHandleTraits {
  static void* Invalid() { return nullptr; }
};

// What CreateFileW returns.
using FileHandle = ScopedHandle<FileHandleTraits>;
// What CreateProcessW and the other object functions return.
using ObjectHandle = ScopedHandle<ObjectHandleTraits>;

}  // namespace kiln::util

#endif  // KILN_UTIL_HANDLE_H_
