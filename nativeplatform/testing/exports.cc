/*
 * Forwards plain C entry points to the library's allocator, its operator new and delete and its
 * sleep-prevention depth, so that a test can look them up by name in the loaded DLL. The allocator
 * calls pass arguments and results through unchanged, while the new and delete calls pick an
 * overload from an enum value. Blocks carry no header, so a caller has to remember the size and
 * alignment of a block and pass them again. The runtime functions defined first serve the
 * containers used near the end.
 */
#include "nativeplatform/testing/exports.h"

#include <intrin.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "nativeplatform/abort.h"
#include "nativeplatform/nativeplatform.h"
#include "nativeplatform/sleep_prevention_depth.h"
#include "nativeplatform/tracking_allocator.h"

using kiln::test::DeleteForm;
using kiln::test::NewForm;

// The shipped sources use no container, so only this build needs what the
// standard library's containers call when a size is out of bounds. Without
// exceptions these end the process, as an uncaught throw would.
namespace std {
void __throw_bad_alloc() { kiln::nativeplatform::Abort(); }
void __throw_bad_array_new_length() { kiln::nativeplatform::Abort(); }
void __throw_length_error(const char*) { kiln::nativeplatform::Abort(); }
}  // namespace std

// Their fills, too: GCC writes them as string instructions when it optimises
// for size, Clang always calls memset, which no C runtime provides here.
extern "C" void* memset(void* destination, int value, std::size_t size) {
  // A plain loop could be compiled into a call to memset, which is this function, and so recurse
  // without end. Only the low byte of the value counts: 0x141 fills with 0x41.
  __stosb(static_cast<unsigned char*>(destination),
          static_cast<unsigned char>(value), size);
  return destination;
}

namespace {

// std::nothrow itself is an object of the C++ runtime, which is not linked.
constexpr std::nothrow_t kNothrow{};

}  // namespace

extern "C" void* kiln_testing_allocate(std::size_t size,
                                       std::size_t alignment) {
  return kiln::nativeplatform::Allocate(size, alignment);
}

extern "C" void kiln_testing_release(void* block, std::size_t size,
                                     std::size_t alignment) {
  kiln::nativeplatform::Release(block, size, alignment);
}

extern "C" void* kiln_testing_resize(void* block, std::size_t old_size,
                                     std::size_t alignment,
                                     std::size_t new_size) {
  return kiln::nativeplatform::Resize(block, old_size, alignment, new_size);
}

extern "C" void* kiln_testing_new(NewForm form, std::size_t size,
                                  std::size_t alignment) {
  const auto align = static_cast<std::align_val_t>(alignment);
  // A value outside the enum matches no case and gets the nullptr below, which looks the same as a
  // refused nothrow request.
  switch (form) {
    case NewForm::kPlain:
      return ::operator new(size);
    case NewForm::kArray:
      return ::operator new[](size);
    case NewForm::kNothrow:
      return ::operator new(size, kNothrow);
    case NewForm::kArrayNothrow:
      return ::operator new[](size, kNothrow);
    case NewForm::kAligned:
      return ::operator new(size, align);
    case NewForm::kArrayAligned:
      return ::operator new[](size, align);
    case NewForm::kAlignedNothrow:
      return ::operator new(size, align, kNothrow);
    case NewForm::kArrayAlignedNothrow:
      return ::operator new[](size, align, kNothrow);
  }
  return nullptr;
}

extern "C" void kiln_testing_delete(DeleteForm form, void* block,
                                    std::size_t size, std::size_t alignment) {
  const auto align = static_cast<std::align_val_t>(alignment);
  // The form has to match the one that made the block: array with array, and an aligned block with
  // its own alignment again.
  switch (form) {
    case DeleteForm::kPlain:
      return ::operator delete(block);
    case DeleteForm::kArray:
      return ::operator delete[](block);
    case DeleteForm::kNothrow:
      return ::operator delete(block, kNothrow);
    case DeleteForm::kArrayNothrow:
      return ::operator delete[](block, kNothrow);
    case DeleteForm::kSized:
      return ::operator delete(block, size);
    case DeleteForm::kArraySized:
      return ::operator delete[](block, size);
    case DeleteForm::kAligned:
      return ::operator delete(block, align);
    case DeleteForm::kArrayAligned:
      return ::operator delete[](block, align);
    case DeleteForm::kAlignedNothrow:
      return ::operator delete(block, align, kNothrow);
    case DeleteForm::kArrayAlignedNothrow:
      return ::operator delete[](block, align, kNothrow);
    case DeleteForm::kSizedAligned:
      return ::operator delete(block, size, align);
    case DeleteForm::kArraySizedAligned:
      return ::operator delete[](block, size, align);
  }
}

extern "C" std::int64_t kiln_testing_allocated_bytes_with_containers(
    std::size_t length) {
  // A short string lives inside its own object and adds nothing to the count, so callers need a
  // larger length: 1000 gives at least 1000 bytes of text plus 1000 * 4 bytes of numbers.
  const std::string text(length, 'x');
  const std::vector<int> numbers(length);
  // The count is read before the two locals are destroyed, so it still includes their buffers.
  return kiln_tracking_allocator_allocated_bytes();
}

extern "C" void kiln_testing_set_sleep_prevention_depth(std::uint64_t depth) {
  kiln::nativeplatform::LockedDepth locked;
  locked.depth() = depth;
}
