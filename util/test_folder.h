// Test-only: fresh folders under the temporary directory and a scoped change
// of the current directory.
#ifndef KILN_UTIL_TEST_FOLDER_H_
#define KILN_UTIL_TEST_FOLDER_H_

#include <string>
#include <string_view>

namespace kiln::test {

// A new, empty folder, removed with everything in it when the scope ends.
// Its path is absolute, without a device prefix and without a trailing
// separator.
class ScopedFolder {
 public:
  ScopedFolder();
  ScopedFolder(const ScopedFolder&) = delete;
  ScopedFolder& operator=(const ScopedFolder&) = delete;
  ~ScopedFolder();

  const std::wstring& path() const { return path_; }
  // path() + "\" + relative.
  std::wstring Child(std::wstring_view relative) const;

 private:
  std::wstring path_;
};

// Creates a folder (any length; parents must exist). false when it failed.
bool MakeFolder(const std::wstring& path);
// Writes `bytes` to a new or truncated file. false when it failed.
bool WriteFile(const std::wstring& path, std::string_view bytes);

// Makes `path` the current directory for the scope; `ok()` says whether the
// system accepted it.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::wstring& path);
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;
  ~ScopedCurrentDirectory();

  bool ok() const { return ok_; }

 private:
  std::wstring previous_;
  bool ok_;
};

// The current directory as the system reports it.
std::wstring CurrentDirectory();

// ASCII-lower-cased copy, for building expected values.
std::wstring Lower(std::wstring_view text);

// Whether the process runs under Wine, whose behaviour differs from Windows
// in a few documented places.
bool RunningUnderWine();

}  // namespace kiln::test

#endif  // KILN_UTIL_TEST_FOLDER_H_
