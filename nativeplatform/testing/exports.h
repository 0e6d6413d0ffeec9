// Test-only exports of nativeplatform_testing.dll, a build of the library's
// own sources that also lets a test or benchmark reach what the shipped DLL
// keeps inside: the allocator's three operations, the operator new and
// delete forms, and the sleep-prevention depth.
#ifndef KILN_NATIVEPLATFORM_TESTING_EXPORTS_H_
#define KILN_NATIVEPLATFORM_TESTING_EXPORTS_H_

#include <cstddef>
#include <cstdint>

namespace kiln::test {

enum class NewForm : int {
  kPlain,
  kArray,
  kNothrow,
  kArrayNothrow,
  kAligned,
  kArrayAligned,
  kAlignedNothrow,
  kArrayAlignedNothrow,
};

enum class DeleteForm : int {
  kPlain,
  kArray,
  kNothrow,
  kArrayNothrow,
  kSized,
  kArraySized,
  kAligned,
  kArrayAligned,
  kAlignedNothrow,
  kArrayAlignedNothrow,
  kSizedAligned,
  kArraySizedAligned,
};

}  // namespace kiln::test

extern "C" {

void* kiln_testing_allocate(std::size_t size, std::size_t alignment);
void kiln_testing_release(void* block, std::size_t size, std::size_t alignment);
void* kiln_testing_resize(void* block, std::size_t old_size,
                          std::size_t alignment, std::size_t new_size);

// Calls the library's operator new or delete of that form. The alignment is
// ignored by the forms without one.
void* kiln_testing_new(kiln::test::NewForm form, std::size_t size,
                       std::size_t alignment);
void kiln_testing_delete(kiln::test::DeleteForm form, void* block,
                         std::size_t size, std::size_t alignment);

// The count of allocated bytes while a std::string and a std::vector<int> of
// `length` elements each exist inside the library.
std::int64_t kiln_testing_allocated_bytes_with_containers(std::size_t length);

// Sets the depth of outstanding sleep-prevention requests.
void kiln_testing_set_sleep_prevention_depth(std::uint64_t depth);

}  // extern "C"

#endif  // KILN_NATIVEPLATFORM_TESTING_EXPORTS_H_
