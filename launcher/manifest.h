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
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/binary_file.h"

namespace kiln::launcher {

class Manifest {
 public:
  // Takes the file's bytes as read in binary mode, or a view of them. false
  // with the bytes of the first bad line in `bad_line` and the manifest left
  // empty.
  bool Parse(std::string bytes, std::string* bad_line);
  bool Parse(FileView bytes, std::string* bad_line);

  bool empty() const { return size_ == 0; }
  // The number of different runfiles paths.
  size_t size() const { return size_; }

  // The real path for a runfiles path; exact UTF-16 comparison.
  std::optional<std::wstring> Find(std::wstring_view runfiles_path) const;

 private:
  // An index slot: 0 when free, else a line "key blank value" that ends at a
  // line feed (a CR before it dropped), at the end of the text or, in
  // `decoded_lines_`, at a NUL. The key bytes are the UTF-8 form of the
  // decoded runfiles path, so that equal paths have equal bytes; the value is
  // decoded on lookup. Bits: the line's offset + 1, kDecoded when it is in
  // `decoded_lines_`, and the top bits of the key's hash (kHashBits).
  using Slot = uint64_t;
  static constexpr Slot kDecoded = Slot{1} << 39;
  static constexpr Slot kOffsetBits = kDecoded - 1;
  static constexpr Slot kHashBits = ~Slot{0} << 40;

  // A line's slot, the full hash of its key and the key's size, before the
  // line is placed.
  struct Line {
    uint64_t hash;
    Slot slot;
    size_t key_size;
  };

  // Checks every line and indexes the first line of each runfiles path.
  bool Index(std::string* bad_line);
  // A line whose key is plain UTF-8, with the key's size and hash.
  Line AddLine(std::string_view line, size_t key_size, uint64_t hash) const;
  Line AddDecodedLine(std::string_view line);
  void Insert(const Line& line);
  // Twice the slots, when half of them are taken.
  void Grow();
  // The slot that holds `key`, or the free slot where it belongs.
  size_t Probe(std::string_view key, uint64_t hash) const;
  // From the line's start to the end of its buffer.
  std::string_view LineAt(Slot slot) const;
  // The bytes given to Parse, and the text: up to a 0x1A.
  std::string_view Bytes() const;
  std::string_view Text() const { return Bytes().substr(0, text_size_); }

  std::string owned_;  // the bytes, when Parse got them as a string
  FileView view_;      // or when it got a view
  size_t text_size_ = 0;
  std::string decoded_lines_;  // lines whose key bytes needed decoding
  // Open addressing, a power of two in size.
  std::unique_ptr<Slot[]> slots_;
  size_t slot_count_ = 0;
  size_t size_ = 0;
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
