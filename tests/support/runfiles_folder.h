// Where a unit test of the launcher finds its runfiles: a fresh folder as
// the current directory, and none of the runfiles variables set. All of it
// is put back when the scope ends; a death test's child, which runs the
// test again, works in the same folder.
#ifndef KILN_TESTS_SUPPORT_RUNFILES_FOLDER_H_
#define KILN_TESTS_SUPPORT_RUNFILES_FOLDER_H_

#include <filesystem>
#include <optional>

#include "tests/support/current_directory.h"
#include "tests/support/scoped_environment_variable.h"
#include "tests/support/scoped_temp_dir.h"

namespace kiln::test {

class ScopedRunfilesFolder {
 public:
  const std::filesystem::path& path() const { return folder_.path(); }
  // Whether the system accepted the folder as current directory.
  bool ok() const { return current_.ok(); }

 private:
  const ScopedTempDir folder_{ScopedTempDir::InDeathTest::kSameFolder};
  const ScopedCurrentDirectory current_{folder_.path().wstring()};
  const ScopedEnvironmentVariable runfiles_dir_{L"RUNFILES_DIR", std::nullopt};
  const ScopedEnvironmentVariable manifest_file_{L"RUNFILES_MANIFEST_FILE",
                                                 std::nullopt};
  const ScopedEnvironmentVariable manifest_only_{L"RUNFILES_MANIFEST_ONLY",
                                                 std::nullopt};
};

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_RUNFILES_FOLDER_H_
