// The runfiles MANIFEST: one "runfiles-path real-path" line per file, split at
// the first blank; the first line of a runfiles path wins. Read in text mode:
// CR before LF is dropped and a 0x1A byte ends the file. An empty line or a
// line without a blank makes the whole MANIFEST invalid.
//
// MANIFESTs of big programs have hundreds of thousands of lines and are read
// on every launch, while a launch looks up a handful of them: lines are
// validated and indexed on load, and real paths decoded only when looked up.
#ifndef KILN_LAUNCHER_MANIFEST_H_
#define KILN_LAUNCHER_MANIFEST_H_

#include <optional>
#include <string>
#include <string_view>

namespace kiln::launcher {

class Manifest {
 public:
  // Takes the file's bytes as read in binary mode. false with the bytes of
  // the first bad line in `bad_line`.
  bool Parse(std::string bytes, std::string* bad_line);

  bool empty() const;
  size_t size() const;

  // The real path for a runfiles path; exact UTF-16 comparison.
  std::optional<std::wstring> Find(std::wstring_view runfiles_path) const;
};

// The MANIFEST's path with forward slashes, or empty when none is found:
// RUNFILES_MANIFEST_FILE, then RUNFILES_DIR/MANIFEST, then beside the default
// runfiles directory (<exe>.runfiles/MANIFEST, <exe>.runfiles_manifest).
std::wstring LocateManifest(const std::wstring& own_path);

// Reads and parses the MANIFEST, or ends the launcher with "Couldn't open
// MANIFEST file: %ls" or "Wrong MANIFEST format at line: %hs".
void LoadManifest(const std::wstring& manifest_path, Manifest* entries);

}  // namespace kiln::launcher

#endif  // KILN_LAUNCHER_MANIFEST_H_
