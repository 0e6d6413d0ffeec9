// What a host sees of the shipped DLL before calling it: its PE tables.
#include <algorithm>
#include <cctype>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nativeplatform/test_support.h"

namespace kiln::nativeplatform {
namespace {

using ::testing::ElementsAre;
using ::testing::IsSubsetOf;
using testing::LoadedLibrary;

TEST(LibraryTest, ExportsExactlyTheThreeFunctionsByName) {
  const LoadedLibrary library(L"nativeplatform.dll");
  ASSERT_NE(library.module(), nullptr);
  const testing::ExportTable exports =
      testing::ReadExportTable(library.module());
  EXPECT_THAT(
      exports.names,
      ElementsAre("kiln_sleep_prevention_pop", "kiln_sleep_prevention_push",
                  "kiln_tracking_allocator_allocated_bytes"));
  EXPECT_EQ(exports.function_count, 3u) << "exports without a name";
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
  std::vector<std::string> imports =
      testing::ImportedLibraries(library.module());
  std::transform(imports.begin(), imports.end(), imports.begin(), Lowercase);
  EXPECT_THAT(imports, IsSubsetOf({"kernel32.dll", "msvcrt.dll"}));
}

}  // namespace
}  // namespace kiln::nativeplatform
