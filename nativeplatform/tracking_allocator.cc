#include "nativeplatform/tracking_allocator.h"

#include <intrin.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "nativeplatform/nativeplatform.h"
#include "nativeplatform/win32.h"

namespace kiln::nativeplatform {
namespace {

// What HeapAlloc guarantees on x86-64: smaller alignments need nothing extra.
constexpr std::size_t kHeapAlignment = 16;

constinit std::atomic<std::int64_t> allocated_bytes{0};

// The count is a figure for the host; it orders no other memory access.
void Count(std::int64_t bytes) {
  allocated_bytes.fetch_add(bytes, std::memory_order_relaxed);
}

bool IsOverAligned(std::size_t alignment) { return alignment > kHeapAlignment; }

void** StartSlot(const void* block) {
  return static_cast<void**>(const_cast<void*>(block)) - 1;
}

void* HeapBlockOf(const void* block, std::size_t alignment) {
  return IsOverAligned(alignment) ? *StartSlot(block)
                                  : const_cast<void*>(block);
}

// Hands out the first alignment boundary strictly after the heap block's
// start: as that start is 16-aligned, at least 16 bytes lie before it for the
// start address, and at most `alignment` bytes are skipped.
void* AllocateOverAligned(HANDLE heap, std::size_t size,
                          std::size_t alignment) {
  // A size this close to the address space's end wraps around when the
  // alignment is added, and no heap could give it anyway.
  if (size > SIZE_MAX - alignment) return nullptr;
  void* start = HeapAlloc(heap, 0, alignment + size);
  if (start == nullptr) return nullptr;
  const auto start_address = reinterpret_cast<std::uintptr_t>(start);
  void* block = reinterpret_cast<void*>(start_address + alignment -
                                        (start_address & (alignment - 1)));
  *StartSlot(block) = start;
  return block;
}

// HeapReAlloc could move the block to a start with another distance to the
// next boundary, so an over-aligned block moves by copy instead.
void* MoveOverAligned(HANDLE heap, void* block, std::size_t old_size,
                      std::size_t alignment, std::size_t new_size) {
  void* moved = AllocateOverAligned(heap, new_size, alignment);
  if (moved == nullptr) return nullptr;
  // The string instruction itself, not memcpy: no C runtime is linked.
  __movsb(static_cast<unsigned char*>(moved),
          static_cast<const unsigned char*>(block),
          std::min(old_size, new_size));
  HeapFree(heap, 0, *StartSlot(block));
  return moved;
}

}  // namespace

void* Allocate(std::size_t size, std::size_t alignment) {
  HANDLE heap = GetProcessHeap();
  if (heap == nullptr) return nullptr;
  void* block = IsOverAligned(alignment)
                    ? AllocateOverAligned(heap, size, alignment)
                    : HeapAlloc(heap, 0, size);
  if (block != nullptr) Count(static_cast<std::int64_t>(size));
  return block;
}

void Release(void* block, std::size_t size, std::size_t alignment) {
  // Before the memory goes back: the figure may lag behind the heap, but it
  // never counts a block that another thread got again in the meantime.
  Count(-static_cast<std::int64_t>(size));
  HeapFree(GetProcessHeap(), 0, HeapBlockOf(block, alignment));
}

void* Resize(void* block, std::size_t old_size, std::size_t alignment,
             std::size_t new_size) {
  HANDLE heap = GetProcessHeap();
  if (heap == nullptr) return nullptr;
  void* resized =
      IsOverAligned(alignment)
          ? MoveOverAligned(heap, block, old_size, alignment, new_size)
          : HeapReAlloc(heap, 0, block, new_size);
  if (resized != nullptr) {
    Count(static_cast<std::int64_t>(new_size) -
          static_cast<std::int64_t>(old_size));
  }
  return resized;
}

std::size_t RequestedSize(const void* block, std::size_t alignment) {
  // HeapSize reports the size that HeapAlloc or HeapReAlloc was asked for,
  // and an over-aligned block asked for `alignment` bytes more.
  const std::size_t heap_size =
      HeapSize(GetProcessHeap(), 0, HeapBlockOf(block, alignment));
  return IsOverAligned(alignment) ? heap_size - alignment : heap_size;
}

}  // namespace kiln::nativeplatform

extern "C" std::int64_t kiln_tracking_allocator_allocated_bytes() {
  return std::max<std::int64_t>(
      kiln::nativeplatform::allocated_bytes.load(std::memory_order_relaxed), 0);
}
