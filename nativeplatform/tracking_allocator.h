// The library's counting allocator on the Windows process heap.
//
// Blocks carry no header: the caller passes a block's size and alignment again
// when it releases or resizes it, and the count of allocated bytes is the sum
// of the sizes that callers asked for. A block aligned to more than 16 bytes
// lies inside a larger heap block whose start address is kept in the 8 bytes
// before the handed-out address.
#ifndef KILN_NATIVEPLATFORM_TRACKING_ALLOCATOR_H_
#define KILN_NATIVEPLATFORM_TRACKING_ALLOCATOR_H_

#include <cstddef>

namespace kiln::nativeplatform {

// A new block of `size` bytes at a multiple of `alignment` (a power of two),
// or nullptr when the heap refuses.
void* Allocate(std::size_t size, std::size_t alignment);

// Returns a block to the heap. `size` and `alignment` are the values with
// which the block was made or last resized.
void Release(void* block, std::size_t size, std::size_t alignment);

// Gives a block `new_size` bytes, keeping its alignment and its first
// min(old_size, new_size) bytes; the block may move. Returns nullptr when the
// heap refuses, and the old block then stays valid and unchanged.
void* Resize(void* block, std::size_t old_size, std::size_t alignment,
             std::size_t new_size);

// The size with which a live block was made or last resized, as the heap
// knows it, for releases that arrive without it.
std::size_t RequestedSize(const void* block, std::size_t alignment);

}  // namespace kiln::nativeplatform

#endif  // KILN_NATIVEPLATFORM_TRACKING_ALLOCATOR_H_
