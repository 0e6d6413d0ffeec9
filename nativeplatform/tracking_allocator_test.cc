// The counting allocator and the operator new and delete forms, through the
// test-only build of the library's sources (the shipped DLL keeps them
// inside). Blocks are checked against the process heap that both share.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "nativeplatform/nativeplatform.h"
#include "nativeplatform/testing/exports.h"
#include "tests/support/loaded_library.h"

namespace kiln::nativeplatform {
namespace {

using test::DeleteForm;
using test::LoadedLibrary;
using test::NewForm;

std::uintptr_t Address(const void* block) {
  return reinterpret_cast<std::uintptr_t>(block);
}

std::size_t HeapBlockSize(const void* heap_block) {
  return HeapSize(GetProcessHeap(), 0, heap_block);
}

void Fill(void* block, std::size_t size, unsigned char seed) {
  auto* bytes = static_cast<unsigned char*>(block);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = seed + i * 7;
}

bool HasFill(const void* block, std::size_t size, unsigned char seed) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != static_cast<unsigned char>(seed + i * 7)) return false;
  }
  return true;
}

class TrackingAllocatorTest : public ::testing::Test {
 protected:
  template <typename Function>
  Function* Get(const char* name) {
    auto* function = library_.Get<Function>(name);
    if (function == nullptr) ADD_FAILURE() << "no export " << name;
    return function;
  }

  void SetUp() override {
    ASSERT_NE(library_.module(), nullptr)
        << "cannot load nativeplatform_testing.dll";
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(bytes(), 0) << "a fresh load counts allocated bytes";
  }

  LoadedLibrary library_{L"nativeplatform_testing.dll"};
  decltype(kiln_testing_allocate)* allocate =
      Get<decltype(kiln_testing_allocate)>("kiln_testing_allocate");
  decltype(kiln_testing_release)* release =
      Get<decltype(kiln_testing_release)>("kiln_testing_release");
  decltype(kiln_testing_resize)* resize =
      Get<decltype(kiln_testing_resize)>("kiln_testing_resize");
  decltype(kiln_tracking_allocator_allocated_bytes)* bytes =
      Get<decltype(kiln_tracking_allocator_allocated_bytes)>(
          "kiln_tracking_allocator_allocated_bytes");
  decltype(kiln_testing_new)* new_block =
      Get<decltype(kiln_testing_new)>("kiln_testing_new");
  decltype(kiln_testing_delete)* delete_block =
      Get<decltype(kiln_testing_delete)>("kiln_testing_delete");
};

// The heap block behind a handed-out address: the block itself up to
// alignment 16, above it the start address stored just before the block.
const void* HeapBlockOf(const void* block, std::size_t alignment) {
  return alignment <= 16 ? block : static_cast<void* const*>(block)[-1];
}

// Checks what the handed-out address says about the heap block behind it:
// up to 16, the heap block itself, of exactly the requested size; above, a
// block of alignment + size bytes starting 1 to `alignment` bytes before it.
void ExpectHeapLayout(const void* block, std::size_t size,
                      std::size_t alignment) {
  EXPECT_EQ(Address(block) % alignment, 0u) << "misaligned";
  if (alignment <= 16) {
    EXPECT_EQ(HeapBlockSize(block), size);
    return;
  }
  const void* start = HeapBlockOf(block, alignment);
  EXPECT_GE(Address(block) - Address(start), 1u);
  EXPECT_LE(Address(block) - Address(start), alignment);
  EXPECT_EQ(HeapBlockSize(start), alignment + size);
}

// A write past a block's end damages the heap for whatever uses it next, so
// the program ends here, with the failure reported, rather than crash in
// some later operation or test.
void EndIfHeapDamaged() {
  if (HeapValidate(GetProcessHeap(), 0, nullptr)) return;
  ADD_FAILURE() << "the heap is damaged; ending the test program";
  std::fflush(stdout);
  std::_Exit(1);
}

// The heap's own check of the block behind `block` and of the whole heap, so
// that a write past a block's end or a release of the wrong address fails
// the operation that did it.
void ExpectHeapValid(const void* block, std::size_t alignment) {
  EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, HeapBlockOf(block, alignment)))
      << "the block is damaged or was released";
  EndIfHeapDamaged();
}

struct AllocateCase {
  std::size_t size;
  std::size_t alignment;
};

TEST_F(TrackingAllocatorTest, AllocateCountsTheRequestedSize) {
  const AllocateCase cases[] = {
      {0, 1},    {1, 1},    {7, 2},   {100, 8},    {100, 16},   {0, 32},
      {100, 32}, {100, 64}, {1, 128}, {4097, 256}, {100, 4096}, {65536, 4096},
  };
  for (const AllocateCase& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + ", alignment " +
                 std::to_string(c.alignment));
    void* block = allocate(c.size, c.alignment);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(bytes(), static_cast<std::int64_t>(c.size));
    ExpectHeapLayout(block, c.size, c.alignment);
    Fill(block, c.size, 1);
    release(block, c.size, c.alignment);
    EXPECT_EQ(bytes(), 0);
  }
}

struct ResizeCase {
  std::size_t old_size;
  std::size_t new_size;
  std::size_t alignment;
};

TEST_F(TrackingAllocatorTest, ResizeCountsTheDifferenceAndKeepsTheBytes) {
  const ResizeCase cases[] = {
      {100, 40, 8},      {100, 300, 8},     {100, 300, 16}, {50, 0, 8},
      {300, 100, 64},    {100, 300, 64},    {0, 50, 32},    {300, 0, 64},
      {100, 5000, 4096}, {5000, 100, 4096},
  };
  for (const ResizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.old_size) + " to " +
                 std::to_string(c.new_size) + " bytes, alignment " +
                 std::to_string(c.alignment));
    void* block = allocate(c.old_size, c.alignment);
    ASSERT_NE(block, nullptr);
    Fill(block, c.old_size, 2);
    const void* old_heap_block = HeapBlockOf(block, c.alignment);
    void* resized = resize(block, c.old_size, c.alignment, c.new_size);
    ASSERT_NE(resized, nullptr);
    EXPECT_EQ(bytes(), static_cast<std::int64_t>(c.new_size));
    ExpectHeapLayout(resized, c.new_size, c.alignment);
    ExpectHeapValid(resized, c.alignment);
    EXPECT_TRUE(HasFill(resized, std::min(c.old_size, c.new_size), 2));
    if (c.alignment > 16) {
      // Moved by copy: the old heap block went back to the heap.
      EXPECT_FALSE(HeapValidate(GetProcessHeap(), 0, old_heap_block))
          << "the old block was not released";
    }
    Fill(resized, c.new_size, 4);
    ExpectHeapValid(resized, c.alignment);
    release(resized, c.new_size, c.alignment);
    EXPECT_EQ(bytes(), 0);
    EndIfHeapDamaged();
  }
}

TEST_F(TrackingAllocatorTest, RefusedRequestsChangeNothing) {
  const AllocateCase cases[] = {
      {SIZE_MAX, 8},
      {std::size_t{1} << 62, 16},
      {std::size_t{1} << 62, 64},
      // Adding the alignment to this size wraps around the address space.
      {SIZE_MAX - 10, 64},
      {SIZE_MAX - 10, 4096},
  };
  constexpr std::size_t kOldSize = 100;
  for (const AllocateCase& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + ", alignment " +
                 std::to_string(c.alignment));
    EXPECT_EQ(allocate(c.size, c.alignment), nullptr);
    EXPECT_EQ(bytes(), 0);

    void* block = allocate(kOldSize, c.alignment);
    ASSERT_NE(block, nullptr);
    Fill(block, kOldSize, 3);
    EXPECT_EQ(resize(block, kOldSize, c.alignment, c.size), nullptr);
    EXPECT_EQ(bytes(), static_cast<std::int64_t>(kOldSize));
    ExpectHeapLayout(block, kOldSize, c.alignment);
    EXPECT_TRUE(HasFill(block, kOldSize, 3)) << "the old block changed";
    ExpectHeapValid(block, c.alignment);
    release(block, kOldSize, c.alignment);
    EXPECT_EQ(bytes(), 0);
  }
}

TEST_F(TrackingAllocatorTest, NegativeCountReportsZero) {
  // Releasing a block the allocator never counted, with a larger size.
  void* uncounted = HeapAlloc(GetProcessHeap(), 0, 100);
  ASSERT_NE(uncounted, nullptr);
  release(uncounted, 300, 8);
  EXPECT_EQ(bytes(), 0);

  void* block = allocate(500, 8);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(bytes(), 200) << "the count was not kept at -300";
  release(block, 500, 8);
  EXPECT_EQ(bytes(), 0);
}

struct FormCase {
  NewForm new_form;
  DeleteForm delete_form;
  std::size_t size;
  std::size_t alignment;  // 16 for the forms without one
};

std::string Describe(const FormCase& c) {
  return "new form " + std::to_string(static_cast<int>(c.new_form)) +
         ", delete form " + std::to_string(static_cast<int>(c.delete_form)) +
         ", size " + std::to_string(c.size) + ", alignment " +
         std::to_string(c.alignment);
}

TEST_F(TrackingAllocatorTest, EveryNewAndDeleteFormIsCounted) {
  const FormCase cases[] = {
      {NewForm::kPlain, DeleteForm::kPlain, 100, 16},
      {NewForm::kPlain, DeleteForm::kSized, 100, 16},
      {NewForm::kPlain, DeleteForm::kNothrow, 0, 16},
      {NewForm::kNothrow, DeleteForm::kSized, 4097, 16},
      {NewForm::kArray, DeleteForm::kArray, 333, 16},
      {NewForm::kArray, DeleteForm::kArraySized, 333, 16},
      {NewForm::kArrayNothrow, DeleteForm::kArrayNothrow, 1, 16},
      {NewForm::kAligned, DeleteForm::kAligned, 100, 64},
      {NewForm::kAligned, DeleteForm::kAligned, 100, 8},
      {NewForm::kAligned, DeleteForm::kSizedAligned, 100, 4096},
      {NewForm::kAligned, DeleteForm::kAlignedNothrow, 1, 32},
      {NewForm::kAlignedNothrow, DeleteForm::kSizedAligned, 7, 256},
      {NewForm::kArrayAligned, DeleteForm::kArrayAligned, 250, 128},
      {NewForm::kArrayAligned, DeleteForm::kArraySizedAligned, 250, 128},
      {NewForm::kArrayAlignedNothrow, DeleteForm::kArrayAlignedNothrow, 0, 64},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(Describe(c));
    void* block = new_block(c.new_form, c.size, c.alignment);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(bytes(), static_cast<std::int64_t>(c.size));
    ExpectHeapLayout(block, c.size, c.alignment);
    delete_block(c.delete_form, block, c.size, c.alignment);
    EXPECT_EQ(bytes(), 0);
  }
}

TEST_F(TrackingAllocatorTest, DeletingNullDoesNothing) {
  for (int form = 0; form <= static_cast<int>(DeleteForm::kArraySizedAligned);
       ++form) {
    SCOPED_TRACE("delete form " + std::to_string(form));
    delete_block(static_cast<DeleteForm>(form), nullptr, 100, 64);
    EXPECT_EQ(bytes(), 0);
  }
}

TEST_F(TrackingAllocatorTest, RefusedNothrowFormsGiveNull) {
  EXPECT_EQ(new_block(NewForm::kNothrow, SIZE_MAX, 16), nullptr);
  EXPECT_EQ(new_block(NewForm::kArrayNothrow, SIZE_MAX, 16), nullptr);
  EXPECT_EQ(new_block(NewForm::kAlignedNothrow, SIZE_MAX - 10, 64), nullptr);
  EXPECT_EQ(new_block(NewForm::kArrayAlignedNothrow, SIZE_MAX, 64), nullptr);
  EXPECT_EQ(bytes(), 0);
}

// No exception may reach the host, so where a throwing form would throw, the
// process ends.
TEST_F(TrackingAllocatorTest, RefusedThrowingFormsEndTheProcess) {
  EXPECT_EXIT(new_block(NewForm::kPlain, SIZE_MAX, 16),
              ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(new_block(NewForm::kArrayAligned, SIZE_MAX - 10, 64),
              ::testing::ExitedWithCode(3), "");
}

TEST_F(TrackingAllocatorTest, StandardContainersAreCounted) {
  const auto with_containers =
      Get<decltype(kiln_testing_allocated_bytes_with_containers)>(
          "kiln_testing_allocated_bytes_with_containers");
  ASSERT_NE(with_containers, nullptr);
  // A std::string of 1000 characters and a std::vector of 1000 ints.
  EXPECT_GE(with_containers(1000), 1000 + 1000 * 4);
  EXPECT_EQ(bytes(), 0);
}

struct AllocatorOperations {
  decltype(kiln_testing_allocate)* allocate;
  decltype(kiln_testing_release)* release;
  decltype(kiln_testing_resize)* resize;
};

// One thread's random mix of allocations, resizes and releases, ending with
// every block released. Each block carries a fill pattern that must survive
// until its release. Returns the number of blocks refused or damaged.
class RandomAllocations {
 public:
  RandomAllocations(const AllocatorOperations& operations, std::uint64_t seed)
      : operations_(operations), random_(seed) {}

  int Run(int steps) {
    for (int i = 0; i < steps; ++i) {
      const std::uint64_t choice = random_() % 3;
      if (live_.empty() || (choice == 0 && live_.size() < kMaxLive)) {
        Allocate();
      } else if (choice == 1) {
        Resize(live_[Below(live_.size())]);
      } else {
        Release(Below(live_.size()));
      }
    }
    while (!live_.empty()) Release(live_.size() - 1);
    return faults_;
  }

 private:
  static constexpr std::size_t kMaxLive = 32;

  struct Block {
    void* address;
    std::size_t size;
    std::size_t alignment;
    unsigned char tag;
  };

  std::size_t Below(std::size_t bound) { return random_() % bound; }
  // Mostly small sizes, some up to 16 KiB.
  std::size_t RandomSize() { return Below(std::size_t{1} << Below(15)); }

  void Allocate() {
    Block block{nullptr, RandomSize(), std::size_t{1} << Below(13),
                static_cast<unsigned char>(random_())};
    block.address = operations_.allocate(block.size, block.alignment);
    if (block.address == nullptr) {
      ++faults_;
      return;
    }
    Fill(block.address, block.size, block.tag);
    live_.push_back(block);
  }

  void Resize(Block& block) {
    const std::size_t new_size = RandomSize();
    void* address = operations_.resize(block.address, block.size,
                                       block.alignment, new_size);
    if (address == nullptr) {
      ++faults_;
      return;
    }
    if (!HasFill(address, std::min(block.size, new_size), block.tag)) {
      ++faults_;
    }
    block.address = address;
    block.size = new_size;
    Fill(address, new_size, block.tag);
  }

  void Release(std::size_t index) {
    const Block& block = live_[index];
    if (!HasFill(block.address, block.size, block.tag)) ++faults_;
    operations_.release(block.address, block.size, block.alignment);
    live_[index] = live_.back();
    live_.pop_back();
  }

  AllocatorOperations operations_;
  std::mt19937_64 random_;
  std::vector<Block> live_;
  int faults_ = 0;
};

TEST_F(TrackingAllocatorTest, ConcurrentRandomUseReturnsTheCountToItsStart) {
  constexpr std::uint64_t kSeed = 0x5eed'0052;
  constexpr int kThreads = 16;
  constexpr int kStepsPerThread = 4000;
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  const AllocatorOperations operations{allocate, release, resize};
  std::atomic<int> faults = 0;
  std::vector<std::jthread> workers;
  for (int i = 0; i < kThreads; ++i) {
    workers.emplace_back([&, i] {
      faults += RandomAllocations(operations, kSeed + i).Run(kStepsPerThread);
    });
  }
  workers.clear();
  EXPECT_EQ(faults, 0) << "blocks refused or damaged";
  EXPECT_EQ(bytes(), 0);
  EndIfHeapDamaged();
}

}  // namespace
}  // namespace kiln::nativeplatform
