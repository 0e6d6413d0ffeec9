// The runfiles MANIFEST: one "runfiles-path real-path" line per file, split at
// the first blank; the first line of a runfiles path wins. Read in text mode:
// CR before LF is dropped and a 0x1A byte ends the file. An empty line or a
// line without a blank makes the whole MANIFEST invalid.
//
// MANIFESTs of big programs have hundreds of thousands of lines and are read
// on every launch, while a launch looks up a handful of them: lines are
// validated and listed on load, a lookup is one pass over the list for all
// the paths it asks for, and real paths are decoded only when found.
#ifndef KILN_LAUNCHER_MANIFEST_H_
#define KILN_LAUNCHER_MANIFEST_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/binary_file.h"

namespace kiln::launcher {

class Manifest {
 public:
  // Takes the file's bytes as read in binary mode, or a view of them. false
  // with the bytes of the first bad line in `bad_line` and the manifest left
  // empty.
  bool Parse(std::string bytes, std::string* bad_line);
  bool Parse(FileView bytes, std::string* bad_line);

  bool empty() const { return lines_.empty(); }

  // The real path for a runfiles path; exact UTF-16 comparison.
  std::optional<std::wstring> Find(std::wstring_view runfiles_path) const;
  // The same for each of the paths, in one pass over the lines: a Java
  // class path has hundreds of entries.
  std::vector<std::optional<std::wstring>> FindEach(
      const std::vector<std::wstring_view>& runfiles_paths) const;

 private:
  // A line "key blank value" that ends at a line feed (a CR before it
  // dropped), at the end of the text or, in `decoded_lines_`, at a NUL. The
  // key bytes are the UTF-8 form of the decoded runfiles path, so that equal
  // paths have equal bytes; the value is decoded on lookup. Bits: the line's
  // offset, kDecoded when it is in `decoded_lines_`, and from bit 40 the
  // key's tag.
  using LineRef = uint64_t;
  static constexpr LineRef kDecoded = LineRef{1} << 39;
  static constexpr LineRef kOffsetBits = kDecoded - 1;

  // A runfiles path's UTF-8 bytes and its tag: its size and bits mixed from
  // its last bytes, so that most lines are passed over by their tag.
  struct Key {
    explicit Key(std::string_view key);
    std::string_view bytes;
    LineRef tag;
  };

  // Checks every line and lists them in order.
  bool Scan(std::string* bad_line);
  // A line whose key bytes needed decoding, in its decoded form.
  LineRef AddDecodedLine(std::string_view line);
  bool HasKey(LineRef line, const Key& key) const;
  // The real path of a line that has `key`.
  std::wstring RealPath(LineRef line, const Key& key) const;
  // From the line's start to the end of its buffer.
  std::string_view LineAt(LineRef line) const;
  // The bytes given to Parse.
  std::string_view Bytes() const;

  std::string owned_;           // the bytes, when Parse got them as a string
  FileView view_;               // or when it got a view
  size_t text_size_ = 0;        // up to a 0x1A
  std::string decoded_lines_;   // lines whose key bytes needed decoding
  std::vector<LineRef> lines_;  // every line, in order
};

// The MANIFEST's path with forward slashes, or empty when none is found:
// RUNFILES_MANIFEST_FILE, then RUNFILES_DIR/MANIFEST, then beside the default
// runfiles directory (<exe>.runfiles/MANIFEST, <exe>.runfiles_manifest).
std::wstring LocateManifest(const std::wstring& own_path);

// Maps (or reads) and parses the MANIFEST, or ends the launcher with
// "Couldn't open MANIFEST file: %ls", "Wrong MANIFEST format at line: %hs"
// or, when the mapped file cannot be paged in later, "Couldn't read MANIFEST
// file: %ls".
void LoadManifest(const std::wstring& manifest_path, Manifest* entries);

}  // namespace kiln::launcher

#endif  // KILN_LAUNCHER_MANIFEST_H_
