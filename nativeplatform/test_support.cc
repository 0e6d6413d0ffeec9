/*
 * Loads DLLs from the running program's own folder and reads their PE headers in memory, where the
 * loader mapped them. The header readers reach the image through At, which turns a module-relative
 * address into a pointer that is good only while the module stays loaded. Names are copied into
 * strings, so those results outlive the module.
 */
#include "nativeplatform/test_support.h"

#include <thread>

namespace kiln::nativeplatform::testing {
namespace {

template <typename T>
const T* At(HMODULE module, DWORD rva) {
  return reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(module) +
                                    rva);
}

const IMAGE_OPTIONAL_HEADER& OptionalHeader(HMODULE module) {
  const auto* dos = At<IMAGE_DOS_HEADER>(module, 0);
  return At<IMAGE_NT_HEADERS>(module, dos->e_lfanew)->OptionalHeader;
}

const IMAGE_DATA_DIRECTORY& Directory(HMODULE module, int entry) {
  return OptionalHeader(module).DataDirectory[entry];
}

std::vector<const IMAGE_IMPORT_DESCRIPTOR*> ImportDescriptors(HMODULE module) {
  std::vector<const IMAGE_IMPORT_DESCRIPTOR*> descriptors;
  const IMAGE_DATA_DIRECTORY& imports =
      Directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
  // Address 0 means that there is no import table; going on would read the module's DOS header as
  // descriptors.
  if (imports.VirtualAddress == 0) return descriptors;
  for (const auto* descriptor =
           At<IMAGE_IMPORT_DESCRIPTOR>(module, imports.VirtualAddress);
       descriptor->Name != 0; ++descriptor) {
    descriptors.push_back(descriptor);
  }
  return descriptors;
}

}  // namespace

std::wstring BesideProgram(const wchar_t* file_name) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(),
                                            static_cast<DWORD>(path.size()));
    // A path that does not fit is cut and its length reported as the full buffer size, so only a
    // smaller length proves it whole; otherwise the buffer doubles, from 260 to 520 and on.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  // The + 1 keeps the separator: in C:\t\a.exe the last one is at index 4, so 5 characters stay.
  return path.substr(0, path.find_last_of(L"\\/") + 1) + file_name;
}

LoadedLibrary::LoadedLibrary(const wchar_t* file_name)
    : module_(LoadLibraryW(BesideProgram(file_name).c_str())) {}

LoadedLibrary::~LoadedLibrary() {
  if (module_ != nullptr) FreeLibrary(module_);
}

ExportTable ReadExportTable(HMODULE module) {
  ExportTable table;
  const IMAGE_DATA_DIRECTORY& exports =
      Directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
  if (exports.VirtualAddress == 0) return table;
  const auto* directory =
      At<IMAGE_EXPORT_DIRECTORY>(module, exports.VirtualAddress);
  const auto* names = At<DWORD>(module, directory->AddressOfNames);
  for (DWORD i = 0; i < directory->NumberOfNames; ++i) {
    table.names.emplace_back(At<char>(module, names[i]));
  }
  table.function_count = directory->NumberOfFunctions;
  return table;
}

std::vector<std::string> ImportedLibraries(HMODULE module) {
  std::vector<std::string> libraries;
  for (const IMAGE_IMPORT_DESCRIPTOR* descriptor : ImportDescriptors(module)) {
    libraries.emplace_back(At<char>(module, descriptor->Name));
  }
  return libraries;
}

std::uint32_t EntryPointAddress(HMODULE module) {
  return OptionalHeader(module).AddressOfEntryPoint;
}

bool HasTlsDirectory(HMODULE module) {
  return Directory(module, IMAGE_DIRECTORY_ENTRY_TLS).VirtualAddress != 0;
}

void Rendezvous::ArriveAndWait() {
  // The count is never raised again, so one object serves a single meeting: later arrivals pass
  // straight through.
  --missing_;
  while (missing_ > 0) std::this_thread::yield();
}

}  // namespace kiln::nativeplatform::testing
