// A fresh folder for one test, removed with everything in it when the scope
// ends. The same on Windows and on the Linux host.
//
//   ScopedTempDir dir;                        // "...\kiln dir é ü 12-0"
//   WriteFileBytes(dir.Join(L"MANIFEST"), "a/b C:/x\n");
#ifndef KILN_TESTS_SUPPORT_SCOPED_TEMP_DIR_H_
#define KILN_TESTS_SUPPORT_SCOPED_TEMP_DIR_H_

#include <filesystem>
#include <string>

namespace kiln::test {

class ScopedTempDir {
 public:
  // A death test's child runs its test again from the start. By default it
  // gets folders of its own; a folder made kSameFolder is the parent's,
  // found again by its place among the kSameFolder folders of the test
  // (the parent names it in an environment variable). The child leaves such
  // a folder to the parent.
  enum class InDeathTest { kNewFolder, kSameFolder };

  explicit ScopedTempDir(InDeathTest in_death_test = InDeathTest::kNewFolder);
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  ~ScopedTempDir();

  // In the temporary folder, absolute, without a trailing separator. The
  // name holds blanks and non-ASCII letters, so every path under it tests
  // that the code handles those (ASCII only when the environment variable
  // KILN_ASCII_TEMP_NAMES is set, for runs that cannot name files otherwise).
  const std::filesystem::path& path() const { return path_; }
  // path() / name.
  std::filesystem::path Join(const std::filesystem::path& name) const;

 private:
  std::filesystem::path path_;
  std::string variable_;  // names the folder for death tests; may be empty
  bool owned_ = true;
};

#ifdef _WIN32
// Creates one folder, of any length; its parent must exist. false when it
// failed (GetLastError says why).
bool MakeFolder(const std::wstring& path);
#endif

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_SCOPED_TEMP_DIR_H_
