#include "src/main/native/windows/file.h"

#include <utility>

#include "core/native_file_text.h"
#include "util/error_text.h"
#include "util/win32.h"

namespace kiln::windows {
namespace {

// The module's name in its messages.
constexpr wchar_t kSource[] = L"src/main/native/windows/file";

// Asks for the long form of `path` into `size` units of `buffer`; the length
// written, the size needed (terminator included) or 0 on failure.
DWORD QueryLongPathName(const std::wstring& path, wchar_t* buffer, DWORD size) {
  return GetLongPathNameW(path.c_str(), buffer, size);
}

}  // namespace

std::wstring GetLongPath(const wchar_t* path,
                         std::unique_ptr<wchar_t[]>* result) {
  if (!core::IsNormalizedAbsolutePath(path)) {
    return core::ComposeErrorMessage(kSource, __LINE__, L"GetLongPath", path,
                                     L"expected an absolute Windows path");
  }
  const std::wstring prefixed = core::EnsureDevicePrefix(path);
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

std::wstring ComposeErrorMessage(const wchar_t* source, int line,
                                 const wchar_t* function,
                                 const std::wstring& argument,
                                 uint32_t error_code) {
  return core::ComposeErrorMessage(source, line, function, argument,
                                   util::SystemErrorText(error_code));
}

}  // namespace kiln::windows
