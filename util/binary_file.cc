#include "util/binary_file.h"

#include <string>
#include <utility>

#include "util/messages.h"
#include "util/win32.h"

namespace kiln::util {

// The views alive, in a list that the fault handler walks. The launcher is
// single-threaded; a view is added when mapped and removed when unmapped.
struct MappedRange {
  const char* begin;
  size_t size;
  std::wstring fault_message;
  MappedRange* next;
};

namespace {

MappedRange* g_views = nullptr;
bool g_handler_added = false;

bool Contains(const MappedRange& range, ULONG_PTR address) {
  const auto begin = reinterpret_cast<ULONG_PTR>(range.begin);
  return address >= begin && address - begin < range.size;
}

// An in-page error names the address that could not be read.
LONG CALLBACK EndOnViewFault(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
  if (record.ExceptionCode != EXCEPTION_IN_PAGE_ERROR ||
      record.NumberParameters < 2) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  for (const MappedRange* range = g_views; range; range = range->next) {
    if (Contains(*range, record.ExceptionInformation[1])) {
      FatalLauncherError("%ls", range->fault_message.c_str());
    }
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

FileView::FileView(FileView&& other) noexcept
    : range_(std::exchange(other.range_, nullptr)) {}

FileView& FileView::operator=(FileView&& other) noexcept {
  std::swap(range_, other.range_);
  return *this;
}

FileView::~FileView() {
  if (range_ == nullptr) return;
  MappedRange** link = &g_views;
  while (*link != range_) link = &(*link)->next;
  *link = range_->next;
  UnmapViewOfFile(range_->begin);
  delete range_;
}

std::string_view FileView::bytes() const {
  if (range_ == nullptr) return {};
  return std::string_view(range_->begin, range_->size);
}

BinaryFile::BinaryFile(std::wstring_view path)
    : handle_(CreateFileW(std::wstring(path).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}

bool BinaryFile::is_open() const { return handle_.valid(); }

int64_t BinaryFile::Size() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_.get(), &size)) return -1;
  return size.QuadPart;
}

size_t BinaryFile::ReadAt(int64_t offset, void* buffer, size_t count) const {
  size_t total = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (total < count) {
    // ReadFile takes at most 4 GiB - 1 per call, and positions through the
    // OVERLAPPED record even on a synchronous handle.
    const DWORD chunk = static_cast<DWORD>(
        count - total < 0x40000000 ? count - total : 0x40000000);
    OVERLAPPED at = {};
    const uint64_t position = static_cast<uint64_t>(offset) + total;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD read = 0;
    if (!ReadFile(handle_.get(), bytes + total, chunk, &read, &at) ||
        read == 0) {
      break;
    }
    total += read;
  }
  return total;
}

bool BinaryFile::Map(size_t size, std::wstring fault_message,
                     FileView* view) const {
  if (!g_handler_added) {
    g_handler_added =
        AddVectoredExceptionHandler(/*First=*/1, EndOnViewFault) != nullptr;
    if (!g_handler_added) return false;
  }
  // The view keeps the mapping alive; its handle is not needed past this.
  const ObjectHandle mapping(
      CreateFileMappingW(handle_.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping.valid()) return false;
  const void* begin = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, size);
  if (begin == nullptr) return false;
  FileView mapped;
  mapped.range_ = new MappedRange{static_cast<const char*>(begin), size,
                                  std::move(fault_message), g_views};
  g_views = mapped.range_;
  *view = std::move(mapped);
  return true;
}

}  // namespace kiln::util
