#include "util/windows_path.h"

#include "core/ascii.h"
#include "core/windows_path.h"
#include "util/logging.h"
#include "util/messages.h"
#include "util/win32.h"

namespace kiln::util {
namespace {

[[noreturn]] void CurrentDirectoryFailed(uint32_t error) {
  KILN_FATAL_LOG(36) << "GetCurrentDirectoryW failed (error " << error << ")";
}

}  // namespace

// The current directory is read only for paths that need it, so that most
// conversions cost no system call and cannot end on its failure.
bool ConvertToWindowsPath(std::wstring_view path, std::wstring* result,
                          std::string* reason) {
  const wchar_t drive =
      core::NeedsCurrentDrive(path) ? CurrentDriveLetter() : L'\0';
  return core::ConvertToWindowsPath(path, drive, result, reason);
}

bool ConvertToAbsoluteWindowsPath(std::wstring_view path, std::wstring* result,
                                  std::string* reason) {
  const std::wstring directory = core::NeedsCurrentDirectory(path)
                                     ? LowerCaseCurrentDirectory()
                                     : std::wstring();
  return core::ConvertToAbsoluteWindowsPath(path, directory, result, reason);
}

std::wstring ToAbsoluteWindowsPath(std::wstring_view path) {
  std::wstring result;
  std::string reason;
  if (!ConvertToAbsoluteWindowsPath(path, &result, &reason)) {
    FatalLauncherError("Couldn't convert %ls to absolute Windows path: %hs",
                       std::wstring(path).c_str(), reason.c_str());
  }
  return result;
}

std::wstring ToAbsolutePath(std::wstring_view path) {
  return core::WithoutLongPathPrefix(ToAbsoluteWindowsPath(path));
}

bool ToLowerCaseWindowsPath(std::wstring_view path, std::wstring* result) {
  std::string reason;
  if (!ConvertToWindowsPath(path, result, &reason)) {
    ReportLauncherError("Failed to normalize %ls: %hs",
                        std::wstring(path).c_str(), reason.c_str());
    return false;
  }
  core::AsciiLowerInPlace(result);
  return true;
}

std::wstring LowerCaseCurrentDirectory() {
  std::wstring directory(MAX_PATH, L'\0');
  // The system either fills the buffer and returns the length, or returns the
  // size it needs (terminator included) and writes nothing. The size is asked
  // again until the text fits, so that a directory that grew in between is
  // never read from a buffer the system did not fill.
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(
        static_cast<DWORD>(directory.size()), directory.data());
    if (length == 0) CurrentDirectoryFailed(GetLastError());
    if (length < directory.size()) {
      directory.resize(length);
      break;
    }
    directory.assign(length, L'\0');
  }
  core::AsciiLowerInPlace(&directory);
  return directory;
}

wchar_t CurrentDriveLetter() {
  return core::DriveLetterOf(LowerCaseCurrentDirectory());
}

}  // namespace kiln::util
