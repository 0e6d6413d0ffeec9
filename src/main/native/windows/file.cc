#include "src/main/native/windows/file.h"

#include <cwctype>
#include <utility>

#include "core/windows_path.h"
#include "util/error_text.h"
#include "util/number_text.h"
#include "util/win32.h"

namespace kiln::windows {
namespace {

// The module's name in its messages.
constexpr wchar_t kSource[] = L"src/main/native/windows/file";

bool StartsWithNul(const std::wstring& path) {
  return path.size() >= 3 && (path[0] == L'n' || path[0] == L'N') &&
         (path[1] == L'u' || path[1] == L'U') &&
         (path[2] == L'l' || path[2] == L'L');
}

bool Contains(const std::wstring& path, const wchar_t* part) {
  return path.find(part) != std::wstring::npos;
}

// Whether the first occurrence of `part` is what the path ends with.
bool FirstOccurrenceEnds(const std::wstring& path, std::wstring_view part) {
  const size_t first = path.find(part);
  return first != std::wstring::npos && first + part.size() == path.size();
}

// Asks for the long form of `path` into `size` units of `buffer`; the length
// written, the size needed (terminator included) or 0 on failure.
DWORD QueryLongPathName(const std::wstring& path, wchar_t* buffer, DWORD size) {
  return GetLongPathNameW(path.c_str(), buffer, size);
}

}  // namespace

std::wstring GetLongPath(const wchar_t* path,
                         std::unique_ptr<wchar_t[]>* result) {
  if (!IsNormalizedAbsolutePath(path)) {
    return ComposeErrorMessage(kSource, __LINE__, L"GetLongPath", path,
                               L"expected an absolute Windows path");
  }
  const std::wstring prefixed = EnsureDevicePrefix(path);
  DWORD size = QueryLongPathName(prefixed, nullptr, 0);
  DWORD error = size == 0 ? GetLastError() : 0;
  // The file system can change between the size query and the copy: a copy
  // that needs more room asks again, and a failed one is reported, so that the
  // caller's slot only ever receives a buffer the system filled.
  while (size != 0) {
    auto buffer = std::make_unique<wchar_t[]>(size);
    const DWORD length = QueryLongPathName(prefixed, buffer.get(), size);
    if (length == 0) {
      error = GetLastError();
    } else if (length < size) {
      *result = std::move(buffer);
      return {};
    }
    size = length;
  }
  return ComposeErrorMessage(kSource, __LINE__, L"GetLongPathNameW", path,
                             error);
}

bool IsNormalizedAbsolutePath(const std::wstring& path) {
  if (path.empty()) return false;
  // Device names such as NUL need no drive.
  if (StartsWithNul(path)) return true;
  if (Contains(path, L"/")) return false;
  const size_t drive = core::HasDevicePrefix(path) ? 4 : 0;
  if (path.size() < drive + 3 || !std::iswalpha(path[drive]) ||
      path[drive + 1] != L':' || path[drive + 2] != L'\\') {
    return false;
  }
  if (Contains(path, L"\\.\\") || FirstOccurrenceEnds(path, L"\\.")) {
    return false;
  }
  return !Contains(path, L"\\..\\") && !FirstOccurrenceEnds(path, L"\\..");
}

std::wstring EnsureDevicePrefix(const std::wstring& path) {
  if (path.empty() || StartsWithNul(path) || core::HasDevicePrefix(path)) {
    return path;
  }
  return L"\\\\?\\" + path;
}

std::wstring ComposeErrorMessage(const wchar_t* source, int line,
                                 const wchar_t* function,
                                 const std::wstring& argument,
                                 const std::wstring& message) {
  std::wstring composed = L"ERROR: ";
  composed += source;
  composed += L"(" + kiln::launcher::WideNumberText(line) + L"): ";
  composed += function;
  composed += L"(" + argument + L"): ";
  composed += message;
  return composed;
}

std::wstring ComposeErrorMessage(const wchar_t* source, int line,
                                 const wchar_t* function,
                                 const std::wstring& argument,
                                 uint32_t error_code) {
  return ComposeErrorMessage(source, line, function, argument,
                             launcher::SystemErrorText(error_code));
}

}  // namespace kiln::windows
