#include "nativeplatform/test_support.h"

#include <cstring>
#include <thread>

namespace kiln::nativeplatform::testing {
namespace {

template <typename T>
const T* At(HMODULE module, DWORD rva) {
  return reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(module) +
                                    rva);
}

const IMAGE_DATA_DIRECTORY& Directory(HMODULE module, int entry) {
  const auto* dos = At<IMAGE_DOS_HEADER>(module, 0);
  const auto* nt = At<IMAGE_NT_HEADERS>(module, dos->e_lfanew);
  return nt->OptionalHeader.DataDirectory[entry];
}

std::vector<const IMAGE_IMPORT_DESCRIPTOR*> ImportDescriptors(HMODULE module) {
  std::vector<const IMAGE_IMPORT_DESCRIPTOR*> descriptors;
  const IMAGE_DATA_DIRECTORY& imports =
      Directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
  if (imports.VirtualAddress == 0) return descriptors;
  for (const auto* descriptor =
           At<IMAGE_IMPORT_DESCRIPTOR>(module, imports.VirtualAddress);
       descriptor->Name != 0; ++descriptor) {
    descriptors.push_back(descriptor);
  }
  return descriptors;
}

// The lookup table (OriginalFirstThunk) keeps the names; the address table
// (FirstThunk) runs parallel to it and holds what the calls jump through.
void** FindImportSlot(HMODULE module, const char* dll, const char* function) {
  for (const IMAGE_IMPORT_DESCRIPTOR* descriptor : ImportDescriptors(module)) {
    if (_stricmp(At<char>(module, descriptor->Name), dll) != 0) continue;
    const auto* names =
        At<IMAGE_THUNK_DATA>(module, descriptor->OriginalFirstThunk);
    const auto* slots = At<IMAGE_THUNK_DATA>(module, descriptor->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* by_name = At<IMAGE_IMPORT_BY_NAME>(
          module, static_cast<DWORD>(names->u1.AddressOfData));
      if (std::strcmp(by_name->Name, function) == 0) {
        return reinterpret_cast<void**>(
            const_cast<ULONGLONG*>(&slots->u1.Function));
      }
    }
  }
  return nullptr;
}

void WriteSlot(void** slot, void* value) {
  DWORD protection = 0;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
  *slot = value;
  VirtualProtect(slot, sizeof *slot, protection, &protection);
}

}  // namespace

std::wstring BesideProgram(const wchar_t* file_name) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(),
                                            static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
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

ScopedImportPatch::ScopedImportPatch(HMODULE module, const char* dll,
                                     const char* function, void* replacement)
    : slot_(module == nullptr ? nullptr
                              : FindImportSlot(module, dll, function)) {
  if (slot_ == nullptr) return;
  original_ = *slot_;
  WriteSlot(slot_, replacement);
}

ScopedImportPatch::~ScopedImportPatch() {
  if (slot_ != nullptr) WriteSlot(slot_, original_);
}

void Rendezvous::ArriveAndWait() {
  --missing_;
  while (missing_ > 0) std::this_thread::yield();
}

}  // namespace kiln::nativeplatform::testing
