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
  // A line is "key blank value", ended by a line feed or by the end of its
  // buffer. The key bytes are the UTF-8 form of the decoded runfiles path,
  // so that equal paths have equal bytes; the value is decoded on lookup.
  struct Slot {
    static constexpr uint64_t kFree = UINT64_MAX;
    static constexpr uint64_t kDecoded = uint64_t{1} << 63;  // in `line`
    uint64_t hash = 0;                                       // of the key
    uint64_t line = kFree;  // offset in `text_`, or in `decoded_lines_` with
                            // kDecoded set
  };

  // Checks and splits every line into `lines`, in order.
  bool ReadLines(std::vector<Slot>* lines, std::string* bad_line);
  Slot AddLine(std::string_view line, size_t blank);
  Slot AddDecodedLine(std::string_view line);
  // Fills `slots_`: the first line of each runfiles path.
  void Index(const std::vector<Slot>& lines);
  // The slot that holds `key`, or the free slot where it belongs.
  size_t Probe(std::string_view key, uint64_t hash) const;
  // From the line's start to the end of its buffer.
  std::string_view LineAt(const Slot& slot) const;

  // The file's bytes up to a 0x1A, each CR before an LF replaced by an LF.
  std::string text_;
  std::string decoded_lines_;  // lines whose key bytes needed decoding
  std::vector<Slot> slots_;    // open addressing, a power of two in size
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
