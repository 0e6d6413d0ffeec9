// The built launcher.exe as the loader maps it: nothing of it runs before
// its entry point, and the unwind information that crash dumps, debuggers
// and the system's exception dispatch walk is where the exception directory
// says, in read-only data.
#include <cstdint>
#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/pe_image.h"
#include "tests/support/test_files.h"
#include "util/win32.h"

namespace kiln::launcher {
namespace {

// launcher.exe mapped as an image, its imports left unresolved and its
// entry point not called.
class MappedLauncher {
 public:
  MappedLauncher()
      : module_(LoadLibraryExW(test::LauncherExe().c_str(), nullptr,
                               DONT_RESOLVE_DLL_REFERENCES)) {}
  ~MappedLauncher() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  MappedLauncher(const MappedLauncher&) = delete;
  MappedLauncher& operator=(const MappedLauncher&) = delete;

  HMODULE module() const { return module_; }

  template <typename T>
  T At(uint32_t rva) const {
    T value;
    std::memcpy(&value, reinterpret_cast<const BYTE*>(module_) + rva,
                sizeof value);
    return value;
  }

  IMAGE_NT_HEADERS64 Headers() const {
    return At<IMAGE_NT_HEADERS64>(
        static_cast<uint32_t>(At<IMAGE_DOS_HEADER>(0).e_lfanew));
  }

  // The section that holds the byte at `rva`; its name is empty for none.
  IMAGE_SECTION_HEADER SectionOf(uint32_t rva) const {
    const IMAGE_NT_HEADERS64 headers = Headers();
    const uint32_t table =
        static_cast<uint32_t>(At<IMAGE_DOS_HEADER>(0).e_lfanew) +
        offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
        headers.FileHeader.SizeOfOptionalHeader;
    for (int i = 0; i < headers.FileHeader.NumberOfSections; ++i) {
      const auto section = At<IMAGE_SECTION_HEADER>(
          table + i * static_cast<uint32_t>(sizeof(IMAGE_SECTION_HEADER)));
      if (rva >= section.VirtualAddress &&
          rva < section.VirtualAddress + section.Misc.VirtualSize) {
        return section;
      }
    }
    return IMAGE_SECTION_HEADER{};
  }

 private:
  HMODULE module_;
};

std::string NameOf(const IMAGE_SECTION_HEADER& section) {
  const char* name = reinterpret_cast<const char*>(section.Name);
  return std::string(name, strnlen(name, sizeof section.Name));
}

// TLS callbacks run before the entry point, before the stack guard is
// seeded; the launcher's own start-up has no thread-local storage.
TEST(LauncherImageTest, NothingRunsBeforeTheEntryPoint) {
  const MappedLauncher launcher;
  ASSERT_NE(launcher.module(), nullptr) << GetLastError();
  EXPECT_FALSE(test::HasTlsDirectory(launcher.module()));
  EXPECT_NE(test::EntryPointAddress(launcher.module()), 0u);
}

TEST(LauncherImageTest, EachFunctionsUnwindInformationIsReadOnlyData) {
  const MappedLauncher launcher;
  ASSERT_NE(launcher.module(), nullptr) << GetLastError();
  const IMAGE_DATA_DIRECTORY directory =
      launcher.Headers()
          .OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXCEPTION];
  ASSERT_GT(directory.Size, 0u);
  ASSERT_EQ(directory.Size % sizeof(RUNTIME_FUNCTION), 0u);
  for (uint32_t at = directory.VirtualAddress;
       at < directory.VirtualAddress + directory.Size;
       at += sizeof(RUNTIME_FUNCTION)) {
    const auto function = launcher.At<RUNTIME_FUNCTION>(at);
    SCOPED_TRACE(testing::Message()
                 << "function at RVA 0x" << std::hex << function.BeginAddress);
    ASSERT_LT(function.BeginAddress, function.EndAddress);
    const IMAGE_SECTION_HEADER code = launcher.SectionOf(function.BeginAddress);
    EXPECT_NE(code.Characteristics & IMAGE_SCN_MEM_EXECUTE, 0u);
    const uint32_t unwind = function.UnwindData;
    const IMAGE_SECTION_HEADER data = launcher.SectionOf(unwind);
    ASSERT_EQ(NameOf(data), ".rdata");
    EXPECT_EQ(
        data.Characteristics & (IMAGE_SCN_MEM_WRITE | IMAGE_SCN_MEM_EXECUTE),
        0u);
    // The unwind information's first byte: version 1 in its low bits.
    EXPECT_EQ(launcher.At<uint8_t>(unwind) & 0x7, 1);
  }
}

}  // namespace
}  // namespace kiln::launcher
