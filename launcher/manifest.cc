#include "launcher/manifest.h"

#include <algorithm>
#include <utility>

#include "core/path_text.h"
#include "util/binary_file.h"
#include "util/encoding.h"
#include "util/environment.h"
#include "util/file_system.h"
#include "util/messages.h"
#include "util/trace.h"
#include "util/windows_path.h"

namespace kiln::launcher {
namespace {

[[noreturn]] void CannotOpen(const std::wstring& manifest_path) {
  util::FatalLauncherError("Couldn't open MANIFEST file: %ls",
                           manifest_path.c_str());
}

// Whether a candidate names a file, traced with the rule that gave it.
bool IsManifestFile(const wchar_t* rule, const std::wstring& path) {
  const bool exists = util::FileExists(path);
  util::Trace("MANIFEST candidate from %: % $", rule, path,
              exists ? "is a file" : "is no file");
  return exists;
}

std::wstring FindManifest(const std::wstring& own_path) {
  std::wstring path;
  // An unset variable, or one that names no file, lets the search go on to the next rule.
  if (util::ReadEnv(L"RUNFILES_MANIFEST_FILE", &path) &&
      IsManifestFile(L"RUNFILES_MANIFEST_FILE", path)) {
    return path;
  }
  std::wstring directory;
  if (util::ReadEnv(L"RUNFILES_DIR", &directory) &&
      IsManifestFile(L"RUNFILES_DIR", directory + L"/MANIFEST")) {
    return directory + L"/MANIFEST";
  }
  const std::wstring runfiles = core::DefaultRunfilesPath(own_path);
  // For the own path C:/b/tool the second try is C:/b/tool.exe.runfiles_manifest.
  for (const wchar_t* suffix : {L"/MANIFEST", L"_manifest"}) {
    if (IsManifestFile(L"beside the copy", runfiles + suffix)) {
      return runfiles + suffix;
    }
  }
  util::Trace("no MANIFEST");
  return {};
}

}  // namespace

bool Manifest::Parse(util::FileView bytes, std::string* bad_line) {
  view_ = std::move(bytes);
  if (index_.Scan(view_.bytes(), util::CstringToWstring, bad_line)) return true;
  // Drops the mapping after a bad line; `bad_line` is a string of its own and stays usable.
  view_ = util::FileView();
  return false;
}

std::wstring LocateManifest(const std::wstring& own_path) {
  std::wstring path = FindManifest(own_path);
  // Done once here for every rule: a\b in RUNFILES_DIR gives a/b/MANIFEST.
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

void LoadManifest(const std::wstring& manifest_path, Manifest* entries) {
  const util::BinaryFile file(util::ToAbsoluteWindowsPath(manifest_path));
  const int64_t size = file.is_open() ? file.Size() : -1;
  if (size < 0 || size > core::ManifestIndex::kMaxBytes) {
    CannotOpen(manifest_path);
  }
  // Mapped, the file's pages are shared with the system's cache instead of
  // copied; an empty file cannot be mapped.
  if (size == 0) return;
  util::FileView view;
  if (!file.Map(static_cast<size_t>(size),
                L"Couldn't read MANIFEST file: " + manifest_path, &view)) {
    CannotOpen(manifest_path);
  }
  std::string bad_line;
  if (!entries->Parse(std::move(view), &bad_line)) {
    util::FatalLauncherError("Wrong MANIFEST format at line: %ls",
                             util::ShownUtf8(bad_line).c_str());
  }
}

}  // namespace kiln::launcher
