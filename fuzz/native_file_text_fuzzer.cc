// The native file functions' path rules. Every drive path that the path
// conversion makes absolute passes their check and keeps its prefix (the
// launcher hands such paths to them); the prefix rule is idempotent and
// keeps a path that passes the check passing; a passing path is a device
// name or a drive path without "/"; messages have their fixed layout.
//
// Input: one byte that picks the current directory, then the path
// (fuzz_input.h).
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cwctype>
#include <iterator>
#include <string>
#include <string_view>

#include "core/native_file_text.h"
#include "core/windows_path.h"
#include "fuzz/check.h"
#include "fuzz/fuzz_input.h"

namespace kiln::fuzz {
namespace {

using core::EnsureDevicePrefix;
using core::HasDevicePrefix;
using core::IsNormalizedAbsolutePath;

constexpr std::wstring_view kLongPathPrefix = L"\\\\?\\";
constexpr const wchar_t* kDirectories[] = {L"d:\\work\\proj", L"c:\\",
                                           L"\\\\?\\c:\\work"};

bool StartsWithNul(std::wstring_view path) {
  if (path.size() < 3) return false;
  std::wstring lower(path.substr(0, 3));
  for (wchar_t& c : lower) c = c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c;
  return lower == L"nul";
}

// A drive ("X:\") right behind the device prefix.
bool IsPrefixedDrivePath(std::wstring_view path) {
  return path.size() >= 7 && path.starts_with(kLongPathPrefix) &&
         path[5] == L':' && path[6] == L'\\';
}

void CheckConverted(std::wstring_view path, std::wstring_view directory) {
  std::wstring absolute;
  if (!core::ConvertToAbsoluteWindowsPath(path, directory, &absolute) ||
      !IsPrefixedDrivePath(absolute) || !std::iswalpha(absolute[4])) {
    return;
  }
  KILN_FUZZ_CHECK(IsNormalizedAbsolutePath(absolute),
                  Shown(path) + " gave " + Shown(absolute));
  KILN_FUZZ_CHECK(EnsureDevicePrefix(absolute) == absolute, Shown(absolute));
}

void CheckPrefix(std::wstring_view path) {
  const std::wstring prefixed = EnsureDevicePrefix(path);
  const bool kept =
      path.empty() || StartsWithNul(path) || HasDevicePrefix(path);
  KILN_FUZZ_CHECK(
      prefixed == (kept ? std::wstring(path)
                        : std::wstring(kLongPathPrefix) + std::wstring(path)),
      Shown(path) + " gave " + Shown(prefixed));
  KILN_FUZZ_CHECK(EnsureDevicePrefix(prefixed) == prefixed, Shown(prefixed));
  if (!IsNormalizedAbsolutePath(path)) return;
  KILN_FUZZ_CHECK(IsNormalizedAbsolutePath(prefixed),
                  Shown(path) + " passes, " + Shown(prefixed) + " does not");
  const std::wstring_view drive = HasDevicePrefix(path) ? path.substr(4) : path;
  KILN_FUZZ_CHECK(
      StartsWithNul(path) ||
          (path.find(L'/') == std::wstring_view::npos && drive.size() >= 3 &&
           drive[1] == L':' && drive[2] == L'\\'),
      Shown(path));
}

void CheckMessage(std::wstring_view path, int line) {
  const std::wstring argument(path);
  const std::wstring message =
      core::ComposeErrorMessage(L"src/x", line, L"F", argument, L"why");
  const std::wstring expected = L"ERROR: src/x(" + std::to_wstring(line) +
                                L"): F(" + argument + L"): why";
  KILN_FUZZ_CHECK(message == expected, Shown(message));
}

}  // namespace
}  // namespace kiln::fuzz

// As on Windows, the C runtime calls letters outside ASCII letters too.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "C.UTF-8");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kiln::fuzz;
  if (size == 0) return 0;
  const std::wstring path = WideText(
      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  CheckConverted(path, kDirectories[data[0] % std::size(kDirectories)]);
  CheckPrefix(path);
  CheckMessage(path, static_cast<int>(data[0]) * 1000 - 100000);
  return 0;
}
