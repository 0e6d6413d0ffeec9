/*
 * Reads the import and export tables of a module already loaded in this process, straight from its
 * mapped headers. Each query goes from the DOS header to the optional header, most of them on
 * through a data directory, whose address of zero means the table is absent. Addresses inside the
 * image are offsets from the module's base, and the small read helpers turn them into values or
 * text.
 */
#include "tests/support/pe_image.h"

#include <cstddef>
#include <cstring>

namespace kiln::test {
namespace {

// A module handle is the address its image is loaded at, so offsets can be added to it directly.
BYTE* Base(HMODULE module) { return reinterpret_cast<BYTE*>(module); }

// The structure at `rva` bytes into the loaded module.
template <typename T>
T ReadAt(HMODULE module, DWORD rva) {
  // Copied out rather than dereferenced, because a structure in the image may lie at a misaligned
  // address.
  T value;
  std::memcpy(&value, Base(module) + rva, sizeof value);
  return value;
}

// Text is made of bytes, which cannot be misaligned.
const char* TextAt(HMODULE module, DWORD rva) {
  return reinterpret_cast<const char*>(Base(module) + rva);
}

IMAGE_OPTIONAL_HEADER OptionalHeader(HMODULE module) {
  const auto dos = ReadAt<IMAGE_DOS_HEADER>(module, 0);
  // e_lfanew holds the offset of the NT headers, which follow a DOS stub of varying length.
  return ReadAt<IMAGE_NT_HEADERS>(module, static_cast<DWORD>(dos.e_lfanew))
      .OptionalHeader;
}

IMAGE_DATA_DIRECTORY Directory(HMODULE module, int entry) {
  return OptionalHeader(module).DataDirectory[entry];
}

// Up to the all-zero descriptor that ends the table.
std::vector<IMAGE_IMPORT_DESCRIPTOR> ImportDescriptors(HMODULE module) {
  std::vector<IMAGE_IMPORT_DESCRIPTOR> descriptors;
  const DWORD table =
      Directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress;
  if (table == 0) return descriptors;
  for (DWORD at = table;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const auto descriptor = ReadAt<IMAGE_IMPORT_DESCRIPTOR>(module, at);
    if (descriptor.Name == 0) return descriptors;
    descriptors.push_back(descriptor);
  }
}

}  // namespace

std::vector<NamedImport> NamedImports(HMODULE module) {
  std::vector<NamedImport> imports;
  for (const IMAGE_IMPORT_DESCRIPTOR& descriptor : ImportDescriptors(module)) {
    // The lookup table (OriginalFirstThunk) keeps the names; the address
    // table (FirstThunk) runs parallel to it and holds what calls jump
    // through.
    for (DWORD offset = 0;; offset += sizeof(IMAGE_THUNK_DATA)) {
      const auto entry = ReadAt<IMAGE_THUNK_DATA>(
          module, descriptor.OriginalFirstThunk + offset);
      if (entry.u1.AddressOfData == 0) break;
      // An import by ordinal has no name to report. The offset still advances past it, which keeps
      // the two tables in step.
      if (IMAGE_SNAP_BY_ORDINAL(entry.u1.Ordinal)) continue;
      const auto by_name = static_cast<DWORD>(entry.u1.AddressOfData);
      // The same offset serves both tables: in a 64-bit module the third import lies 16 bytes into
      // each, so its slot is FirstThunk + 16. The slot points into the live image, so it is valid
      // only while the module stays loaded.
      imports.push_back(
          {TextAt(module, descriptor.Name),
           TextAt(module, by_name + offsetof(IMAGE_IMPORT_BY_NAME, Name)),
           Base(module) + descriptor.FirstThunk + offset});
    }
  }
  return imports;
}

std::vector<std::string> ImportedLibraries(HMODULE module) {
  std::vector<std::string> libraries;
  for (const IMAGE_IMPORT_DESCRIPTOR& descriptor : ImportDescriptors(module)) {
    libraries.emplace_back(TextAt(module, descriptor.Name));
  }
  return libraries;
}

ExportTable ReadExportTable(HMODULE module) {
  ExportTable table;
  const DWORD at =
      Directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT).VirtualAddress;
  if (at == 0) return table;
  const auto directory = ReadAt<IMAGE_EXPORT_DIRECTORY>(module, at);
  // An index outside the address table yields 0, the same value as an unused entry.
  const auto function = [&](DWORD index) -> DWORD {
    if (index >= directory.NumberOfFunctions) return 0;
    return ReadAt<DWORD>(module,
                         directory.AddressOfFunctions + index * sizeof(DWORD));
  };
  // Marks the address table entries that have a name. With three functions and names for indexes 0
  // and 2, only index 1 can end up in the unnamed list.
  std::vector<bool> named(directory.NumberOfFunctions);
  for (DWORD i = 0; i < directory.NumberOfNames; ++i) {
    const auto name =
        ReadAt<DWORD>(module, directory.AddressOfNames + i * sizeof(DWORD));
    // An index into the address table: the ordinal less the ordinal base.
    const auto index = ReadAt<WORD>(
        module, directory.AddressOfNameOrdinals + i * sizeof(WORD));
    table.named.push_back({TextAt(module, name), function(index)});
    if (index < named.size()) named[index] = true;
  }
  for (DWORD index = 0; index < directory.NumberOfFunctions; ++index) {
    // Gaps in the ordinal range leave zero entries, which are not exports and are skipped.
    if (!named[index] && function(index) != 0) {
      table.unnamed.push_back(function(index));
    }
  }
  return table;
}

std::uint32_t EntryPointAddress(HMODULE module) {
  return OptionalHeader(module).AddressOfEntryPoint;
}

bool HasTlsDirectory(HMODULE module) {
  return Directory(module, IMAGE_DIRECTORY_ENTRY_TLS).VirtualAddress != 0;
}

}  // namespace kiln::test
