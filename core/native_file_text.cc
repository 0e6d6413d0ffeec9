#include "core/native_file_text.h"

#include <cwctype>
#include <string_view>

#include "core/number_text.h"
#include "core/windows_path.h"

namespace kiln::core {
namespace {

// The size test comes first so that the three reads stay within the view.
bool StartsWithNul(std::wstring_view path) {
  return path.size() >= 3 && (path[0] == L'n' || path[0] == L'N') &&
         (path[1] == L'u' || path[1] == L'U') &&
         (path[2] == L'l' || path[2] == L'L');
}

// Whether the first occurrence of `part` is what the path ends with.
bool FirstOccurrenceEnds(std::wstring_view path, std::wstring_view part) {
  const size_t first = path.find(part);
  return first != std::wstring_view::npos && first + part.size() == path.size();
}

}  // namespace

bool IsNormalizedAbsolutePath(std::wstring_view path) {
  if (path.empty()) return false;
  // Device names such as NUL need no drive.
  if (StartsWithNul(path)) return true;
  constexpr size_t kNone = std::wstring_view::npos;
  if (path.find(L'/') != kNone) return false;
  const size_t drive = HasDevicePrefix(path) ? 4 : 0;
  if (path.size() < drive + 3 || !std::iswalpha(path[drive]) ||
      path[drive + 1] != L':' || path[drive + 2] != L'\\') {
    return false;
  }
  if (path.find(L"\\.\\") != kNone || FirstOccurrenceEnds(path, L"\\.")) {
    return false;
  }
  return path.find(L"\\..\\") == kNone && !FirstOccurrenceEnds(path, L"\\..");
}

std::wstring EnsureDevicePrefix(std::wstring_view path) {
  if (path.empty() || StartsWithNul(path) || HasDevicePrefix(path)) {
    return std::wstring(path);
  }
  std::wstring prefixed = L"\\\\?\\";
  prefixed += path;
  return prefixed;
}

std::wstring ComposeErrorMessage(const wchar_t* source, int line,
                                 const wchar_t* function,
                                 const std::wstring& argument,
                                 const std::wstring& message) {
  std::wstring composed = L"ERROR: ";
  composed += source;
  composed += L"(";
  composed += WideNumberText(line);
  composed += L"): ";
  composed += function;
  composed += L"(";
  composed += argument;
  composed += L"): ";
  composed += message;
  return composed;
}

}  // namespace kiln::core
