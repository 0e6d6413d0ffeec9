// The start-up tables under launcher.ld, the launcher's linker script, which
// puts the C runtime's tables (.CRT) and the TLS template (.tls) into .data.
// This program is linked with the same script: its own entries in the tables
// must run as they do in sections of their own. And launcher.exe's TLS
// directory must point at valid data there, as the loader reads it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ios>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/file_bytes.h"
#include "tests/support/test_files.h"
#include "util/win32.h"

// The C runtime's TLS support (tlssup.c): the template's first byte and the
// slot of this program's TLS block. Then two variables of the template, and
// what a SECREL32 relocation, as native TLS code uses it, makes of the first:
// the offset from the start of its output section.
extern "C" {
extern char _tls_start;
extern unsigned long _tls_index;
[[gnu::section(".tls$"), gnu::used]] int kiln_tls_value = 0x5EED;
[[gnu::section(".tls$"), gnu::used]] unsigned long kiln_tls_attach = 0;
extern const uint32_t kiln_tls_value_secrel;
}
asm(".section .rdata$kiln_secrel,\"dr\"\n"
    ".globl kiln_tls_value_secrel\n"
    "kiln_tls_value_secrel:\n"
    ".secrel32 kiln_tls_value\n"
    ".text\n");

namespace kiln::launcher {
namespace {

// This thread's copy of a template variable, found as compiled code finds
// it: the TEB's ThreadLocalStoragePointer (gs:0x58), the program's slot,
// the variable's offset in the template.
template <typename T>
T& ThisThreadsCopy(T& in_template) {
  char* const* blocks;
  asm("mov %%gs:0x58, %0" : "=r"(blocks));
  const ptrdiff_t offset = reinterpret_cast<char*>(&in_template) - &_tls_start;
  return *reinterpret_cast<T*>(blocks[_tls_index] + offset);
}

int c_initializer_calls = 0;
int cpp_initializer_calls = 0;
int static_constructor_calls = 0;

// The C runtime runs its C initialisers through _initterm or _initterm_e;
// returning 0 suits both.
int CountCInitializer() {
  ++c_initializer_calls;
  return 0;
}
void CountCppInitializer() { ++cpp_initializer_calls; }
// Leaves the reason in the calling thread's own copy.
void NTAPI RecordTlsAttach(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH) {
    ThisThreadsCopy(kiln_tls_attach) = reason;
  }
}

// Entries between the runtime's own first and last ones: .CRT$XIA to XIZ,
// XCA to XCZ, and the TLS callbacks from XLA to XLZ.
using CInitializer = int (*)();
using CppInitializer = void (*)();
[[gnu::section(".CRT$XIU"), gnu::used]] CInitializer c_initializer =
    &CountCInitializer;
[[gnu::section(".CRT$XCU"), gnu::used]] CppInitializer cpp_initializer =
    &CountCppInitializer;
[[gnu::section(".CRT$XLB"), gnu::used]] PIMAGE_TLS_CALLBACK tls_callback =
    &RecordTlsAttach;

// The compiler's own constructor list (.ctors), which the script keeps in
// .text as the default one does.
struct CountsItsConstruction {
  CountsItsConstruction() { ++static_constructor_calls; }
};
const CountsItsConstruction constructed;

TEST(StartupTablesTest, InitializersRunOnceBeforeMain) {
  EXPECT_EQ(c_initializer_calls, 1);
  EXPECT_EQ(cpp_initializer_calls, 1);
  EXPECT_EQ(static_constructor_calls, 1);
}

TEST(StartupTablesTest, EachThreadGetsTheTemplateAndTheTlsCallback) {
  EXPECT_EQ(kiln_tls_value_secrel,
            reinterpret_cast<char*>(&kiln_tls_value) - &_tls_start);
  EXPECT_EQ(ThisThreadsCopy(kiln_tls_attach),
            static_cast<unsigned long>(DLL_PROCESS_ATTACH));
  EXPECT_EQ(ThisThreadsCopy(kiln_tls_value), 0x5EED);
  ThisThreadsCopy(kiln_tls_value) = 1;
  int new_threads_value = 0;
  unsigned long new_threads_attach = 0;
  std::thread([&] {
    new_threads_value = ThisThreadsCopy(kiln_tls_value);
    new_threads_attach = ThisThreadsCopy(kiln_tls_attach);
  }).join();
  EXPECT_EQ(new_threads_value, 0x5EED);
  EXPECT_EQ(new_threads_attach, static_cast<unsigned long>(DLL_THREAD_ATTACH));
  EXPECT_EQ(ThisThreadsCopy(kiln_tls_value), 1);
  EXPECT_EQ(kiln_tls_value, 0x5EED);
  ThisThreadsCopy(kiln_tls_value) = 0x5EED;
}

// A PE file's bytes, read by relative virtual address through its section
// table, as the loader would place them.
class PeFile {
 public:
  explicit PeFile(std::string bytes) : bytes_(std::move(bytes)) {
    const auto nt_offset = Copy<uint32_t>(offsetof(IMAGE_DOS_HEADER, e_lfanew));
    headers_ = Copy<IMAGE_NT_HEADERS64>(nt_offset);
    const size_t sections = nt_offset +
                            offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                            headers_.FileHeader.SizeOfOptionalHeader;
    for (int i = 0; i < headers_.FileHeader.NumberOfSections; ++i) {
      sections_.push_back(Copy<IMAGE_SECTION_HEADER>(
          sections + i * sizeof(IMAGE_SECTION_HEADER)));
    }
  }

  const IMAGE_DATA_DIRECTORY& Directory(int entry) const {
    return headers_.OptionalHeader.DataDirectory[entry];
  }
  uint64_t ImageBase() const { return headers_.OptionalHeader.ImageBase; }

  std::vector<std::string> SectionNames() const {
    std::vector<std::string> names;
    for (const IMAGE_SECTION_HEADER& section : sections_) {
      names.push_back(Name(section));
    }
    return names;
  }

  // The section that holds `size` bytes at `rva` in the loaded image (its
  // bytes from the file, then zeros), or nothing.
  std::optional<IMAGE_SECTION_HEADER> SectionOf(uint64_t rva,
                                                uint64_t size = 1) const {
    for (const IMAGE_SECTION_HEADER& section : sections_) {
      const uint64_t loaded =
          std::max(section.Misc.VirtualSize, section.SizeOfRawData);
      if (rva >= section.VirtualAddress &&
          rva + size <= section.VirtualAddress + loaded) {
        return section;
      }
    }
    return std::nullopt;
  }
  std::string SectionNameOf(uint64_t rva, uint64_t size = 1) const {
    const auto section = SectionOf(rva, size);
    return section ? Name(*section) : "(none)";
  }

  // Fails the test, and gives a zero value, when the bytes are not in a
  // section's part of the file.
  template <typename T>
  T At(uint64_t rva) const {
    const auto section = SectionOf(rva, sizeof(T));
    if (!section ||
        rva + sizeof(T) > section->VirtualAddress + section->SizeOfRawData) {
      ADD_FAILURE() << "no section holds " << sizeof(T) << " bytes at RVA 0x"
                    << std::hex << rva;
      return T{};
    }
    return Copy<T>(section->PointerToRawData + (rva - section->VirtualAddress));
  }

  // Where the base relocations patch a 64-bit address.
  std::set<uint64_t> RelocatedAddresses() const {
    std::set<uint64_t> slots;
    const IMAGE_DATA_DIRECTORY& relocations =
        Directory(IMAGE_DIRECTORY_ENTRY_BASERELOC);
    for (uint64_t block = relocations.VirtualAddress;
         block < relocations.VirtualAddress + relocations.Size;) {
      const auto header = At<IMAGE_BASE_RELOCATION>(block);
      if (header.SizeOfBlock < sizeof header) break;
      for (uint64_t entry = block + sizeof header;
           entry < block + header.SizeOfBlock; entry += 2) {
        const auto value = At<uint16_t>(entry);
        if (value >> 12 == IMAGE_REL_BASED_DIR64) {
          slots.insert(header.VirtualAddress + (value & 0xFFF));
        }
      }
      block += header.SizeOfBlock;
    }
    return slots;
  }

 private:
  static std::string Name(const IMAGE_SECTION_HEADER& section) {
    const char* name = reinterpret_cast<const char*>(section.Name);
    return std::string(name, strnlen(name, sizeof section.Name));
  }

  template <typename T>
  T Copy(size_t offset) const {
    T value{};
    if (offset + sizeof value <= bytes_.size()) {
      std::memcpy(&value, bytes_.data() + offset, sizeof value);
    }
    return value;
  }

  std::string bytes_;
  IMAGE_NT_HEADERS64 headers_;
  std::vector<IMAGE_SECTION_HEADER> sections_;
};

TEST(LauncherImageTest, TlsDirectoryPointsAtItsTablesInData) {
#ifndef KILN_LAUNCHER_SCRIPT
  GTEST_SKIP() << "linked without launcher.ld (lld keeps .tls a section of "
                  "its own and puts .CRT into .rdata)";
#endif
  const std::optional<std::string> bytes =
      test::ReadFileBytes(test::LauncherExe());
  ASSERT_TRUE(bytes.has_value());
  const PeFile launcher(*bytes);
  EXPECT_THAT(launcher.SectionNames(), testing::Contains(".data"));
  EXPECT_THAT(launcher.SectionNames(), testing::Not(testing::Contains(".CRT")));
  EXPECT_THAT(launcher.SectionNames(), testing::Not(testing::Contains(".tls")));

  const IMAGE_DATA_DIRECTORY& entry =
      launcher.Directory(IMAGE_DIRECTORY_ENTRY_TLS);
  ASSERT_EQ(entry.Size, sizeof(IMAGE_TLS_DIRECTORY64));
  const auto tls = launcher.At<IMAGE_TLS_DIRECTORY64>(entry.VirtualAddress);
  const uint64_t base = launcher.ImageBase();
  const uint64_t start = tls.StartAddressOfRawData - base;
  const uint64_t end = tls.EndAddressOfRawData - base;
  ASSERT_LT(start, end);
  EXPECT_EQ(launcher.SectionNameOf(start, end - start), ".data");
  const auto index = launcher.SectionOf(tls.AddressOfIndex - base, 4);
  ASSERT_TRUE(index.has_value());
  EXPECT_NE(index->Characteristics & IMAGE_SCN_MEM_WRITE, 0u);

  // The callbacks: a list ended by a null entry, each pointing at code.
  const uint64_t list = tls.AddressOfCallBacks - base;
  EXPECT_EQ(launcher.SectionNameOf(list), ".data");
  std::vector<uint64_t> slots;
  for (uint64_t slot = list; launcher.At<uint64_t>(slot) != 0; slot += 8) {
    ASSERT_TRUE(launcher.SectionOf(slot, 8).has_value());
    slots.push_back(slot);
    const auto code = launcher.SectionOf(launcher.At<uint64_t>(slot) - base);
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(code->Characteristics & IMAGE_SCN_MEM_EXECUTE, 0u);
  }
  EXPECT_FALSE(slots.empty());

  // Every address in them is moved with the image when it loads elsewhere.
  const std::set<uint64_t> relocated = launcher.RelocatedAddresses();
  for (const size_t field :
       {offsetof(IMAGE_TLS_DIRECTORY64, StartAddressOfRawData),
        offsetof(IMAGE_TLS_DIRECTORY64, EndAddressOfRawData),
        offsetof(IMAGE_TLS_DIRECTORY64, AddressOfIndex),
        offsetof(IMAGE_TLS_DIRECTORY64, AddressOfCallBacks)}) {
    slots.push_back(entry.VirtualAddress + field);
  }
  for (const uint64_t slot : slots) {
    EXPECT_EQ(relocated.count(slot), 1u) << "RVA 0x" << std::hex << slot;
  }
}

}  // namespace
}  // namespace kiln::launcher
