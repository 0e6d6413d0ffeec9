// The runfiles MANIFEST's lines: one "runfiles-path real-path" line per file,
// split at the first blank; the first line of a runfiles path wins. Read as
// in text mode: CR before LF is dropped and a 0x1A byte ends the file. An
// empty line or a line without a blank makes the whole MANIFEST invalid.
//
// MANIFESTs of big programs have hundreds of thousands of lines and are read
// on every launch, while a launch looks up a handful of them: lines are
// validated and listed on load, a lookup is one pass over the list for all
// the paths it asks for, and real paths are decoded only when found.
#ifndef KILN_CORE_MANIFEST_INDEX_H_
#define KILN_CORE_MANIFEST_INDEX_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiln::core {

// How the launcher decodes text: up to its first NUL, ill-formed bytes
// replaced. Lines that are not plain UTF-8 are decoded by it.
using TextDecoder = std::wstring (*)(std::string_view text);

class ManifestIndex {
 public:
  // The largest MANIFEST that Scan takes: line offsets have 39 bits, and
  // decoded lines take at most three times the bytes of their line.
  static constexpr int64_t kMaxBytes = int64_t{1} << 37;

  // Lists the lines of `bytes` (the file as read in binary mode, at most
  // kMaxBytes), which must stay in place as long as the index is used. false
  // with the bytes of the first bad line in `bad_line` and the index left
  // empty.
  bool Scan(std::string_view bytes, TextDecoder decode, std::string* bad_line);

  bool empty() const { return lines_.empty(); }
  size_t size() const { return lines_.size(); }

  // The real path for a runfiles path; exact UTF-16 comparison.
  std::optional<std::wstring> Find(std::wstring_view runfiles_path) const;
  // The same for each of the paths, in one pass over the lines: a Java
  // class path has hundreds of entries. `line_numbers`, when given, has an
  // element for each path and receives the number of the line (from 1) it
  // was found on; the element of a path not found is left alone.
  std::vector<std::optional<std::wstring>> FindEach(
      const std::vector<std::wstring_view>& runfiles_paths,
      std::vector<size_t>* line_numbers = nullptr) const;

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

  // A line whose key bytes needed decoding, in its decoded form.
  LineRef AddDecodedLine(std::string_view line);
  bool HasKey(LineRef line, const Key& key) const;
  // The real path of a line that has `key`.
  std::wstring RealPath(LineRef line, const Key& key) const;
  // From the line's start to the end of its buffer.
  std::string_view LineAt(LineRef line) const;

  std::string_view text_;  // the bytes given to Scan, up to a 0x1A
  TextDecoder decode_ = nullptr;
  std::string decoded_lines_;   // lines whose key bytes needed decoding
  std::vector<LineRef> lines_;  // every line, in order
};

}  // namespace kiln::core

#endif  // KILN_CORE_MANIFEST_INDEX_H_
