#include "core/windows_path.h"

#include <cwctype>
#include <utility>
#include <vector>

#include "core/ascii.h"

namespace kiln::core {
namespace {

constexpr std::wstring_view kLongPathPrefix = L"\\\\?\\";
constexpr size_t kDevicePrefixLength = 4;
// Paths from this length on need the long-path prefix.
constexpr size_t kMaxPath = 260;

constexpr char kNetworkPath[] = "network paths are unsupported";
constexpr char kDriveRelativePath[] =
    "working-directory relative paths are unsupported";
constexpr char kUnixPath[] = "Unix-style paths are unsupported";

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

bool IsNetworkPath(std::wstring_view path) {
  return path.size() > 1 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
         !HasDevicePrefix(path);
}

// The validity checks take any letter the C runtime calls alphabetic, and so
// does the collapse: a path that they call absolute collapses as one.
bool StartsWithDriveColon(std::wstring_view path) {
  return path.size() >= 2 && std::iswalpha(path[0]) && path[1] == L':';
}

bool IsDriveSegment(std::wstring_view segment) {
  return segment.size() == 2 && StartsWithDriveColon(segment);
}

bool IsNullDevice(std::wstring_view path) {
  return path == L"/dev/null" ||
         (path.size() == 3 && AsciiLower(path[0]) == L'n' &&
          AsciiLower(path[1]) == L'u' && AsciiLower(path[2]) == L'l');
}

// The empty path and the null device convert to themselves in both forms:
// true with `result` set when `path` is one of them.
bool ConvertsToItself(std::wstring_view path, std::wstring* result) {
  if (path.empty()) {
    result->clear();
    return true;
  }
  if (IsNullDevice(path)) {
    *result = L"NUL";
    return true;
  }
  return false;
}

// Segments of `path`, without the empty ones that repeated, leading and
// trailing separators would give.
std::vector<std::wstring_view> SplitSegments(std::wstring_view path) {
  std::vector<std::wstring_view> segments;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > start) segments.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

}  // namespace

bool HasDevicePrefix(std::wstring_view path) {
  return path.size() >= kDevicePrefixLength && path[0] == L'\\' &&
         ((path[1] == L'\\' && (path[2] == L'?' || path[2] == L'.')) ||
          (path[1] == L'?' && path[2] == L'?')) &&
         path[3] == L'\\';
}

const wchar_t* SkipDevicePrefix(const wchar_t* path) {
  return HasDevicePrefix(path) ? path + kDevicePrefixLength : path;
}

bool PathIsAbsolute(std::wstring_view path) {
  if (path.empty()) return false;
  if (IsSeparator(path[0])) return true;
  return path.size() >= 3 && StartsWithDriveColon(path) && IsSeparator(path[2]);
}

wchar_t DriveLetterOf(std::wstring_view directory) {
  if (HasDevicePrefix(directory)) directory.remove_prefix(kDevicePrefixLength);
  return directory.empty() ? L'\0' : AsciiLower(directory[0]);
}

std::wstring CollapseWindowsPath(std::wstring_view path) {
  const bool has_device_prefix = HasDevicePrefix(path);
  if (has_device_prefix) path.remove_prefix(kDevicePrefixLength);
  const std::vector<std::wstring_view> segments = SplitSegments(path);
  // The leading segments that no ".." climbs above: a drive, or a share's
  // server and name (behind "UNC" in the long-path form).
  size_t root = 0;
  if (IsNetworkPath(path)) {
    root = 2;
  } else if (has_device_prefix && !segments.empty() &&
             AsciiLower(segments[0]) == L"unc") {
    root = 3;
  }
  std::vector<std::wstring_view> kept;
  bool has_drive = false;
  for (size_t i = 0; i < segments.size(); ++i) {
    const std::wstring_view segment = segments[i];
    // A drive is the first segment or, behind a device prefix, the first
    // that is left once the dots in front of it are gone.
    const bool leads = i == 0 || (has_device_prefix && kept.empty());
    if (leads && IsDriveSegment(segment)) {
      kept.push_back(segment);
      has_drive = true;
      root = 1;
      continue;
    }
    if (segment == L".") {
      // A leading "." stands in for the empty list until something follows,
      // so that a relative path of only "." segments collapses to ".".
      if (kept.empty() && !has_device_prefix) kept.push_back(segment);
      continue;
    }
    if (kept.size() == 1 && kept[0] == L".") kept.clear();
    if (segment != L"..") {
      kept.push_back(segment);
    } else if (root == 0 && !has_device_prefix &&
               (kept.empty() || kept.back() == L"..")) {
      kept.push_back(segment);
    } else if (kept.size() > root) {
      kept.pop_back();
    }
    // Otherwise the ".." is above a drive root, a share or the top of a
    // device path, which have no parent: a path behind a device prefix is
    // never relative, so no "." or ".." of it survives.
  }

  std::wstring result;
  for (const std::wstring_view segment : kept) {
    if (!result.empty()) result += L'\\';
    result += segment;
  }
  if (has_drive && kept.size() == 1) result += L'\\';
  return result;
}

bool ConvertToWindowsPath(std::wstring_view path, wchar_t current_drive,
                          std::wstring* result, std::string* reason) {
  if (ConvertsToItself(path, result)) return true;
  if (HasDevicePrefix(path)) {
    *result = path;
    return true;
  }
  const char* refused = nullptr;
  if (path.size() > 1 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    refused = kNetworkPath;
  } else if (StartsWithDriveColon(path) &&
             (path.size() == 2 || !IsSeparator(path[2]))) {
    refused = kDriveRelativePath;
  } else if (path[0] == L'/') {
    refused = kUnixPath;
  }
  if (refused != nullptr) {
    if (reason != nullptr) *reason = refused;
    return false;
  }
  if (path[0] == L'\\') {
    // Relative to the root of the current drive.
    std::wstring rooted{current_drive, L':'};
    rooted += path;
    *result = CollapseWindowsPath(rooted);
    return true;
  }
  *result = CollapseWindowsPath(path);
  return true;
}

bool ConvertToAbsoluteWindowsPath(std::wstring_view path,
                                  std::wstring_view current_directory,
                                  std::wstring* result, std::string* reason) {
  if (ConvertsToItself(path, result)) return true;
  std::wstring windows_path;
  if (!ConvertToWindowsPath(path, DriveLetterOf(current_directory),
                            &windows_path, reason)) {
    return false;
  }
  // A relative path stays relative whatever its collapse begins with:
  // "./C:/x" names "C:" under the current directory, not the drive.
  if (!PathIsAbsolute(path) || !PathIsAbsolute(windows_path)) {
    std::wstring relative = std::move(windows_path);
    windows_path = current_directory;
    if (!relative.empty() && relative != L".") {
      windows_path += L'\\';
      windows_path += relative;
    }
  }
  // A device prefix is dropped by the collapse; the long-path one replaces it.
  // So are the two separators of a network directory (`\\server\share`),
  // whose long-path form is `\\?\UNC\server\share`.
  *result = kLongPathPrefix;
  if (IsNetworkPath(windows_path)) *result += L"UNC\\";
  *result += CollapseWindowsPath(windows_path);
  return true;
}

bool NeedsCurrentDrive(std::wstring_view path) {
  return !path.empty() && path[0] == L'\\' && !HasDevicePrefix(path) &&
         !(path.size() > 1 && IsSeparator(path[1]));
}

bool NeedsCurrentDirectory(std::wstring_view path) {
  if (NeedsCurrentDrive(path)) return true;
  return !path.empty() && !IsNullDevice(path) && !IsSeparator(path[0]) &&
         !StartsWithDriveColon(path);
}

std::wstring WithoutLongPathPrefix(std::wstring_view path) {
  constexpr std::wstring_view kNetwork = L"\\\\?\\UNC\\";
  if (path.starts_with(kNetwork)) {
    std::wstring network = L"\\\\";
    network += path.substr(kNetwork.size());
    return network;
  }
  if (path.starts_with(kLongPathPrefix))
    path.remove_prefix(kLongPathPrefix.size());
  return std::wstring(path);
}

void AddLongPathPrefix(std::wstring* path) {
  if (path->size() >= kMaxPath && !HasDevicePrefix(*path)) {
    path->insert(0, kLongPathPrefix);
  }
}

}  // namespace kiln::core
