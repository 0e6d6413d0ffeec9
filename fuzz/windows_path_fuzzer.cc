// Windows path conversion. An absolute result is canonical (the long-path
// prefix, then segments joined by single backslashes, none of them "." or
// "..", a trailing backslash only on a drive root) and converting it again,
// under any current directory, changes nothing. A relative result is
// collapsed, and a drive path converts to itself. A refusal is the same in
// both conversions and under any current directory, with one of the three
// reasons and the result untouched. A result depends on the current drive
// or directory exactly when NeedsCurrentDrive or NeedsCurrentDirectory says
// so.
//
// Input: one byte that picks the current directory, then the path
// (fuzz_input.h).
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/windows_path.h"
#include "fuzz/check.h"
#include "fuzz/fuzz_input.h"

namespace kiln::fuzz {
namespace {

using core::ConvertToAbsoluteWindowsPath;
using core::ConvertToWindowsPath;

// Current directories as the launcher reads them (lower-cased): drive
// directories, roots, network shares, and their long-path forms.
constexpr const wchar_t* kDirectories[] = {
    L"d:\\work\\proj",         L"c:\\",
    L"\\\\server\\share\\dir", L"\\\\server\\share",
    L"\\\\?\\c:\\work",        L"\\\\?\\unc\\server\\share\\dir",
};
// A directory on another drive than every one above.
constexpr wchar_t kOtherDirectory[] = L"q:\\other";

constexpr const char* kReasons[] = {
    "network paths are unsupported",
    "working-directory relative paths are unsupported",
    "Unix-style paths are unsupported",
};

std::vector<std::wstring_view> Segments(std::wstring_view path) {
  std::vector<std::wstring_view> segments;
  for (;;) {
    const size_t separator = path.find(L'\\');
    segments.push_back(path.substr(0, separator));
    if (separator == std::wstring_view::npos) return segments;
    path.remove_prefix(separator + 1);
  }
}

bool IsDrive(std::wstring_view segment) {
  return segment.size() == 2 && segment[1] == L':';
}

bool IsDot(std::wstring_view segment) {
  return segment == L"." || segment == L"..";
}

bool IsCanonical(std::wstring_view path) {
  if (!path.starts_with(L"\\\\?\\")) return false;
  path.remove_prefix(4);
  if (path.find(L'/') != std::wstring_view::npos) return false;
  if (path.empty()) return true;  // the bare prefix, as it was given
  const std::vector<std::wstring_view> segments = Segments(path);
  for (size_t i = 0; i < segments.size(); ++i) {
    if (IsDot(segments[i])) return false;
    const bool drive_root =
        i == 1 && segments.size() == 2 && IsDrive(segments[0]);
    if (segments[i].empty() && !drive_root) return false;
  }
  return true;
}

// Collapsed: backslashes only, no "." segment (unless it is all of the
// path) and ".." only in front of a relative path.
bool IsCollapsed(std::wstring_view path) {
  if (path.find(L'/') != std::wstring_view::npos) return false;
  if (path.empty() || path == L".") return true;
  const bool rooted = core::PathIsAbsolute(path);
  bool leading = !rooted;
  for (const std::wstring_view segment : Segments(path)) {
    if (segment == L".") return false;
    if (segment == L".." && !leading) return false;
    leading = leading && segment == L"..";
  }
  return true;
}

bool IsNullDevice(std::wstring_view path) {
  if (path == L"/dev/null") return true;
  if (path.size() != 3) return false;
  std::wstring lower(path);
  for (wchar_t& c : lower) c = c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c;
  return lower == L"nul";
}

bool IsReason(const std::string& reason) {
  for (const char* known : kReasons) {
    if (reason == known) return true;
  }
  return false;
}

void CheckRefusal(std::wstring_view path, const std::string& reason) {
  KILN_FUZZ_CHECK(IsReason(reason), Shown(path) + " reason " + reason);
  for (const std::wstring_view directory :
       {std::wstring_view(kOtherDirectory),
        std::wstring_view(kDirectories[0])}) {
    std::wstring result = L"untouched";
    std::string again;
    KILN_FUZZ_CHECK(!ConvertToWindowsPath(path, core::DriveLetterOf(directory),
                                          &result, &again) &&
                        again == reason && result == L"untouched",
                    Shown(path) + " reason " + again);
    again.clear();
    KILN_FUZZ_CHECK(
        !ConvertToAbsoluteWindowsPath(path, directory, &result, &again) &&
            again == reason && result == L"untouched",
        Shown(path) + " reason " + again);
    KILN_FUZZ_CHECK(!ConvertToAbsoluteWindowsPath(path, directory, &result) &&
                        result == L"untouched",
                    Shown(path));
  }
}

void CheckAbsolute(std::wstring_view path, std::wstring_view directory,
                   const std::wstring& absolute) {
  // Built only for a report: Shown is costly.
  const auto what = [&] {
    return Shown(path) + " in " + Shown(directory) + " gave " + Shown(absolute);
  };
  if (path.empty() || IsNullDevice(path)) {
    KILN_FUZZ_CHECK(absolute == (path.empty() ? L"" : L"NUL"), what());
    return;
  }
  KILN_FUZZ_CHECK(IsCanonical(absolute), what());
  for (const std::wstring_view other :
       {directory, std::wstring_view(kOtherDirectory)}) {
    std::wstring again;
    KILN_FUZZ_CHECK(
        ConvertToAbsoluteWindowsPath(absolute, other, &again) &&
            again == absolute,
        what() + "\nconverted again in " + Shown(other) + ": " + Shown(again));
  }
}

void CheckWindows(std::wstring_view path, wchar_t drive,
                  const std::wstring& windows) {
  const auto what = [&] { return Shown(path) + " gave " + Shown(windows); };
  if (core::HasDevicePrefix(path)) {
    KILN_FUZZ_CHECK(windows == path, what());
    return;
  }
  if (IsNullDevice(path)) return;
  KILN_FUZZ_CHECK(IsCollapsed(windows), what());
  if (windows.size() >= 3 && windows[1] == L':' && windows[2] == L'\\') {
    std::wstring again;
    KILN_FUZZ_CHECK(
        ConvertToWindowsPath(windows, drive, &again) && again == windows,
        what() + " then " + Shown(again));
  }
}

// Given another drive or directory, a result changes exactly when the path
// needs it.
void CheckNeeds(std::wstring_view path, std::wstring_view directory,
                const std::wstring& windows, const std::wstring& absolute) {
  std::wstring windows_elsewhere, absolute_elsewhere;
  ConvertToWindowsPath(path, core::DriveLetterOf(kOtherDirectory),
                       &windows_elsewhere);
  ConvertToAbsoluteWindowsPath(path, kOtherDirectory, &absolute_elsewhere);
  KILN_FUZZ_CHECK(
      (windows != windows_elsewhere) == core::NeedsCurrentDrive(path),
      Shown(path) + " gave " + Shown(windows) + " and " +
          Shown(windows_elsewhere));
  KILN_FUZZ_CHECK(
      (absolute != absolute_elsewhere) == core::NeedsCurrentDirectory(path),
      Shown(path) + " in " + Shown(directory) + " gave " + Shown(absolute) +
          ", elsewhere " + Shown(absolute_elsewhere));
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
  const std::wstring_view directory =
      kDirectories[data[0] % std::size(kDirectories)];
  const wchar_t drive = kiln::core::DriveLetterOf(directory);
  const std::wstring path = WideText(
      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  std::wstring windows = L"untouched", absolute = L"untouched";
  std::string windows_reason, absolute_reason;
  const bool converted =
      ConvertToWindowsPath(path, drive, &windows, &windows_reason);
  const bool made_absolute = ConvertToAbsoluteWindowsPath(
      path, directory, &absolute, &absolute_reason);
  KILN_FUZZ_CHECK(converted == made_absolute,
                  Shown(path) + " " + windows_reason + absolute_reason);
  if (!converted) {
    KILN_FUZZ_CHECK(windows_reason == absolute_reason &&
                        windows == L"untouched" && absolute == L"untouched",
                    Shown(path));
    CheckRefusal(path, windows_reason);
    return 0;
  }
  CheckWindows(path, drive, windows);
  CheckAbsolute(path, directory, absolute);
  CheckNeeds(path, directory, windows, absolute);
  return 0;
}
