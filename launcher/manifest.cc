#include "launcher/manifest.h"

#include <algorithm>
#include <utility>

#include "core/path_text.h"
#include "util/binary_file.h"
#include "util/encoding.h"
#include "util/environment.h"
#include "util/file_queries.h"
#include "util/messages.h"
#include "util/windows_path.h"

namespace kiln::launcher {
namespace {

[[noreturn]] void CannotOpen(const std::wstring& manifest_path) {
  FatalLauncherError(L"Couldn't open MANIFEST file: %ls",
                     manifest_path.c_str());
}

std::wstring FindManifest(const std::wstring& own_path) {
  std::wstring path;
  if (ReadEnv(L"RUNFILES_MANIFEST_FILE", &path) && FileExists(path)) {
    return path;
  }
  std::wstring directory;
  if (ReadEnv(L"RUNFILES_DIR", &directory) &&
      FileExists(directory + L"/MANIFEST")) {
    return directory + L"/MANIFEST";
  }
  const std::wstring runfiles = core::DefaultRunfilesPath(own_path);
  for (const wchar_t* suffix : {L"/MANIFEST", L"_manifest"}) {
    if (FileExists(runfiles + suffix)) return runfiles + suffix;
  }
  return {};
}

}  // namespace

bool Manifest::Parse(FileView bytes, std::string* bad_line) {
  view_ = std::move(bytes);
  if (index_.Scan(view_.bytes(), CstringToWstring, bad_line)) return true;
  view_ = FileView();
  return false;
}

std::wstring LocateManifest(const std::wstring& own_path) {
  std::wstring path = FindManifest(own_path);
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

void LoadManifest(const std::wstring& manifest_path, Manifest* entries) {
  const BinaryFile file(ToAbsoluteWindowsPath(manifest_path));
  const int64_t size = file.is_open() ? file.Size() : -1;
  if (size < 0 || size > core::ManifestIndex::kMaxBytes) {
    CannotOpen(manifest_path);
  }
  // Mapped, the file's pages are shared with the system's cache instead of
  // copied; an empty file cannot be mapped.
  if (size == 0) return;
  FileView view;
  if (!file.Map(static_cast<size_t>(size),
                L"Couldn't read MANIFEST file: " + manifest_path, &view)) {
    CannotOpen(manifest_path);
  }
  std::string bad_line;
  if (!entries->Parse(std::move(view), &bad_line)) {
    FatalLauncherError(L"Wrong MANIFEST format at line: %ls",
                       ShownUtf8(bad_line).c_str());
  }
}

}  // namespace kiln::launcher
