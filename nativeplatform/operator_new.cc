// Every form of the global operator new and operator delete inside the
// library, each a forward to the counting allocator, so that all of the
// library's C++ allocation (the standard library's containers included) is
// counted.
#include <cstddef>
#include <new>

#include "nativeplatform/abort.h"
#include "nativeplatform/tracking_allocator.h"

namespace {

using kiln::nativeplatform::Abort;
using kiln::nativeplatform::Allocate;
using kiln::nativeplatform::Release;
using kiln::nativeplatform::RequestedSize;

// Used by each form that takes no alignment, in new and delete alike, so that Release gets the
// alignment that the block was allocated with.
constexpr std::size_t kDefaultAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

std::size_t Bytes(std::align_val_t alignment) {
  return static_cast<std::size_t>(alignment);
}

// The library is built without exceptions, and none may reach the host
// anyway: where the throwing forms would throw std::bad_alloc, the process
// ends.
void* AllocateOrAbort(std::size_t size, std::size_t alignment) {
  void* block = Allocate(size, alignment);
  // With no line given, Abort writes nothing and ends the process with exit code 3, so callers of
  // the throwing forms never see a null pointer.
  if (block == nullptr) Abort();
  return block;
}

// Deleting a null pointer must do nothing, so null stops here. `size` is passed on as it is: it
// has to be what the matching new asked for, because the count goes by requested sizes.
void ReleaseSized(void* block, std::size_t size, std::size_t alignment) {
  if (block != nullptr) Release(block, size, alignment);
}

// For the forms that are not told the size: RequestedSize finds it from the block and its
// alignment. Being an argument of Release, it runs while the block is still allocated.
void ReleaseUnsized(void* block, std::size_t alignment) {
  if (block != nullptr) {
    Release(block, RequestedSize(block, alignment), alignment);
  }
}

}  // namespace

void* operator new(std::size_t size) {
  return AllocateOrAbort(size, kDefaultAlignment);
}
void* operator new[](std::size_t size) {
  return AllocateOrAbort(size, kDefaultAlignment);
}
// The nothrow forms hand a null from Allocate back instead of ending the process; the new
// expression then skips the constructor and yields null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, kDefaultAlignment);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, kDefaultAlignment);
}
// Chosen by the compiler for types aligned beyond the default: one declared alignas(64) arrives
// here with 64 where the default is 16.
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrAbort(size, Bytes(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrAbort(size, Bytes(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t&) noexcept {
  return Allocate(size, Bytes(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  return Allocate(size, Bytes(alignment));
}

void operator delete(void* block) noexcept {
  ReleaseUnsized(block, kDefaultAlignment);
}
void operator delete[](void* block) noexcept {
  ReleaseUnsized(block, kDefaultAlignment);
}
// No delete expression picks a nothrow form; the language pairs it with nothrow new, for a
// constructor that throws.
void operator delete(void* block, const std::nothrow_t&) noexcept {
  ReleaseUnsized(block, kDefaultAlignment);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  ReleaseUnsized(block, kDefaultAlignment);
}
void operator delete(void* block, std::size_t size) noexcept {
  ReleaseSized(block, size, kDefaultAlignment);
}
void operator delete[](void* block, std::size_t size) noexcept {
  ReleaseSized(block, size, kDefaultAlignment);
}
void operator delete(void* block, std::align_val_t alignment) noexcept {
  ReleaseUnsized(block, Bytes(alignment));
}
void operator delete[](void* block, std::align_val_t alignment) noexcept {
  ReleaseUnsized(block, Bytes(alignment));
}
void operator delete(void* block, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  ReleaseUnsized(block, Bytes(alignment));
}
void operator delete[](void* block, std::align_val_t alignment,
                       const std::nothrow_t&) noexcept {
  ReleaseUnsized(block, Bytes(alignment));
}
void operator delete(void* block, std::size_t size,
                     std::align_val_t alignment) noexcept {
  ReleaseSized(block, size, Bytes(alignment));
}
void operator delete[](void* block, std::size_t size,
                       std::align_val_t alignment) noexcept {
  ReleaseSized(block, size, Bytes(alignment));
}
