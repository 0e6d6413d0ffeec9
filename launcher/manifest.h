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

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiln::launcher {

class Manifest {
 public:
  // Takes the file's bytes as read in binary mode. false with the bytes of
  // the first bad line in `bad_line` and the manifest left empty.
  bool Parse(std::string bytes, std::string* bad_line);

  bool empty() const { return size_ == 0; }
  // The number of different runfiles paths.
  size_t size() const { return size_; }

  // The real path for a runfiles path; exact UTF-16 comparison.
  std::optional<std::wstring> Find(std::wstring_view runfiles_path) const;

 private:
  // One line, kept as "key blank value" bytes. The key bytes are the UTF-8
  // form of the decoded runfiles path, so that equal paths have equal bytes;
  // the value is decoded on lookup.
  struct Entry {
    size_t line;  // offset in `text_`, or in `decoded_lines_`
    size_t key_size;
    size_t value_size;  // the value follows the key and its blank
    uint64_t hash;      // of the key
    bool decoded;       // in `decoded_lines_`
  };
  struct Slot {
    uint64_t hash;
    size_t entry;  // index in `entries_` + 1; 0 for a free slot
  };

  // Checks and splits every line into `entries_`.
  bool ReadLines(std::string* bad_line);
  void AddLine(std::string_view line, size_t blank);
  void AddDecodedLine(std::string_view line);
  // Fills `slots_` from `entries_`.
  void Index();
  // The slot that holds `key`, or the free slot where it belongs.
  size_t Probe(std::string_view key, uint64_t hash) const;
  std::string_view Key(const Entry& entry) const;
  std::string_view Value(const Entry& entry) const;

  std::string text_;            // the file's bytes
  std::string decoded_lines_;   // lines whose key bytes needed decoding
  std::vector<Entry> entries_;  // every line, in order
  std::vector<Slot> slots_;     // open addressing, a power of two in size
  size_t size_ = 0;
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
