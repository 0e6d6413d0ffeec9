// What a host sees of the shipped DLL before calling it: its PE headers, and
// that loading it and running threads beside it does nothing of its own.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nativeplatform/nativeplatform.h"
#include "tests/support/loaded_library.h"
#include "tests/support/pe_image.h"

namespace kiln::nativeplatform {
namespace {

using test::LoadedLibrary;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::IsSubsetOf;
using ::testing::Not;
using ::testing::SizeIs;

TEST(LibraryTest, ExportsExactlyTheThreeFunctionsByName) {
  const LoadedLibrary library(L"nativeplatform.dll");
  ASSERT_NE(library.module(), nullptr);
  const test::ExportTable exports = test::ReadExportTable(library.module());
  std::vector<std::string> names;
  std::set<std::uint32_t> functions;
  for (const test::NamedExport& named : exports.named) {
    names.push_back(named.name);
    functions.insert(named.function);
  }
  EXPECT_THAT(names, ElementsAre("kiln_sleep_prevention_pop",
                                 "kiln_sleep_prevention_push",
                                 "kiln_tracking_allocator_allocated_bytes"));
  EXPECT_THAT(functions, AllOf(SizeIs(3), Not(Contains(0u))))
      << "each name reaches a function of its own";
  EXPECT_THAT(exports.unnamed, IsEmpty()) << "exports without a name";
}

std::string Lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Linked statically: nothing beyond what every Windows has.
TEST(LibraryTest, ImportsOnlySystemLibraries) {
  const LoadedLibrary library(L"nativeplatform.dll");
  ASSERT_NE(library.module(), nullptr);
  std::vector<std::string> imports = test::ImportedLibraries(library.module());
  std::transform(imports.begin(), imports.end(), imports.begin(), Lowercase);
  EXPECT_THAT(imports, IsSubsetOf({"kernel32.dll", "msvcrt.dll"}));
}

// Linked without the C runtime, so that the loader finds nothing to run: no
// entry point, no TLS callbacks, and nothing imported that a runtime needs.
// The test build is linked the same way, so that the allocator's tests see
// what the shipped DLL does.
TEST(LibraryTest, CarriesNoStartUpCode) {
  for (const wchar_t* file_name :
       {L"nativeplatform.dll", L"nativeplatform_testing.dll"}) {
    SCOPED_TRACE(test::BesideProgram(file_name));
    const LoadedLibrary library(file_name);
    ASSERT_NE(library.module(), nullptr);
    EXPECT_EQ(test::EntryPointAddress(library.module()), 0u);
    EXPECT_FALSE(test::HasTlsDirectory(library.module()));
    std::vector<std::string> imports =
        test::ImportedLibraries(library.module());
    std::transform(imports.begin(), imports.end(), imports.begin(), Lowercase);
    EXPECT_THAT(imports, ElementsAre("kernel32.dll"));
  }
}

// Starts `count` threads that each run `work`, and waits until all ended.
template <typename Work>
void RunThreads(int count, const Work& work) {
  std::vector<std::jthread> threads;
  for (int i = 0; i < count; ++i) threads.emplace_back(work);
}

// Threads that start and end before the library is loaded, or while it is,
// leave nothing counted: the library keeps no record per thread or per load.
TEST(LibraryTest, AFreshLoadCountsNothingWhateverThreadsCameAndWent) {
  constexpr int kThreads = 8;
  for (int load = 1; load <= 3; ++load) {
    SCOPED_TRACE("load " + std::to_string(load));
    RunThreads(kThreads, [] {});
    const LoadedLibrary library(L"nativeplatform.dll");
    ASSERT_NE(library.module(), nullptr);
    const auto allocated_bytes =
        library.Get<decltype(kiln_tracking_allocator_allocated_bytes)>(
            "kiln_tracking_allocator_allocated_bytes");
    ASSERT_NE(allocated_bytes, nullptr);
    EXPECT_EQ(allocated_bytes(), 0);
    std::atomic<int> threads_seeing_bytes = 0;
    RunThreads(kThreads, [&] {
      if (allocated_bytes() != 0) ++threads_seeing_bytes;
    });
    EXPECT_EQ(threads_seeing_bytes, 0);
    EXPECT_EQ(allocated_bytes(), 0) << "after the threads ended";
  }
}

}  // namespace
}  // namespace kiln::nativeplatform
