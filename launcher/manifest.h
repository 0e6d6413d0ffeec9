// The runfiles MANIFEST of a launch: found through the environment or beside
// the launcher, mapped, and its lines listed by core/manifest_index.h.
#ifndef KILN_LAUNCHER_MANIFEST_H_
#define KILN_LAUNCHER_MANIFEST_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/manifest_index.h"
#include "util/binary_file.h"

namespace kiln::launcher {

class Manifest {
 public:
  // Takes a view of the file's bytes as read in binary mode. false with the
  // bytes of the first bad line in `bad_line` and the manifest left empty.
  bool Parse(util::FileView bytes, std::string* bad_line);

  bool empty() const { return index_.empty(); }
  size_t size() const { return index_.size(); }

  // core::ManifestIndex's lookups, with the launcher's text decoder.
  std::optional<std::wstring> Find(std::wstring_view runfiles_path) const {
    return index_.Find(runfiles_path);
  }
  std::vector<std::optional<std::wstring>> FindEach(
      const std::vector<std::wstring_view>& runfiles_paths,
      std::vector<size_t>* line_numbers = nullptr) const {
    return index_.FindEach(runfiles_paths, line_numbers);
  }

 private:
  util::FileView view_;  // the bytes that `index_` lists
  core::ManifestIndex index_;
};

// The MANIFEST's path with forward slashes, or empty when none is found:
// RUNFILES_MANIFEST_FILE, then RUNFILES_DIR/MANIFEST, then beside the default
// runfiles directory (<exe>.runfiles/MANIFEST, <exe>.runfiles_manifest).
std::wstring LocateManifest(const std::wstring& own_path);

// Maps and parses the MANIFEST, or ends the launcher with "Couldn't open
// MANIFEST file: %ls", "Wrong MANIFEST format at line: %hs" or, when the
// mapped file cannot be paged in later, "Couldn't read MANIFEST file: %ls".
void LoadManifest(const std::wstring& manifest_path, Manifest* entries);

}  // namespace kiln::launcher

#endif  // KILN_LAUNCHER_MANIFEST_H_
