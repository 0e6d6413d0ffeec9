#include "core/manifest_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "core/byte_search.h"
#include "core/utf8.h"

namespace kiln::core {
namespace {

constexpr char kEndOfFile = '\x1A';  // ends a file read in text mode

uint64_t Load8(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Line feeds and 0x1A: both are 0x1A once bit 4 is set.
Bytes16 LineEnds(Bytes16 bytes) {
  return Equal(_mm_or_si128(bytes, Each(0x10)), kEndOfFile);
}

// Bytes below 0x21 (blank, line feed, 0x1A and the other controls) or
// outside ASCII: the signed comparison takes those for negative.
Bytes16 KeyStops(Bytes16 bytes) { return _mm_cmplt_epi8(bytes, Each(0x21)); }

uint64_t Mix(uint64_t value) {
  value *= 0x9E3779B97F4A7C15;
  return value ^ (value >> 32);
}

// The last eight bytes of the key, the only ones padded with zeros when it
// is shorter.
uint64_t LastWord(std::string_view key) {
  if (key.size() >= 8) return Load8(key.data() + key.size() - 8);
  uint64_t word = 0;
  std::memcpy(&word, key.data(), key.size());
  return word;
}

bool EndsKey(unsigned char byte) {
  return byte == ' ' || (byte | 0x10) == kEndOfFile;  // or a line feed
}

// The key from `start`: where it ends (a blank, line feed, 0x1A or the end
// of the text), and whether its bytes are plain UTF-8 (well-formed, without
// NUL), checked on the way: runs of ASCII go sixteen bytes at a time.
struct KeyScan {
  size_t end;
  bool plain_utf8;
};

KeyScan ScanKey(std::string_view text, size_t start) {
  bool plain_utf8 = true;
  for (size_t at = start;;) {
    at = FindFirstHit(text, at, KeyStops);
    if (at == text.size()) return KeyScan{at, plain_utf8};
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (EndsKey(byte)) return KeyScan{at, plain_utf8};
    const size_t length = byte < 0x80
                              ? 1
                              : Utf8SequenceLength(std::string_view(
                                    text.data() + at, text.size() - at));
    if (length == 0 || byte == 0) plain_utf8 = false;
    at += std::max<size_t>(length, 1);
  }
}

// A line's tag, above its offset: a fingerprint of the key, then its size
// up to kLongKey.
constexpr int kTagShift = 40;
constexpr int kFingerprintBits = 12;
constexpr int kKeySizeShift = kTagShift + kFingerprintBits;
constexpr size_t kLongKey = 0xFFF;

// The key's size, up to kLongKey, and bits mixed from its last sixteen
// bytes, where the paths of a MANIFEST differ most.
uint64_t TagOf(std::string_view key) {
  const uint64_t before =
      key.size() >= 16 ? Load8(key.data() + key.size() - 16) : 0;
  const uint64_t fingerprint =
      Mix(Mix(before) ^ LastWord(key)) >> (64 - kFingerprintBits);
  return (uint64_t{std::min(key.size(), kLongKey)} << kKeySizeShift) |
         (fingerprint << kTagShift);
}

// What the list of lines is first sized for: lines of big programs'
// MANIFESTs are about 100 bytes or longer; far shorter ones make it grow.
constexpr size_t kLineBytesGuess = 64;

// The paths of one lookup pass, by their tags: an open-addressing table at
// most half full, and a bit per mixed tag, so that most lines are passed
// over on one bit that stays in the cache.
class PathsByTag {
 public:
  explicit PathsByTag(size_t count)
      : mask_(std::bit_ceil(2 * count + 2) - 1), slots_(mask_ + 1) {}

  void Add(uint64_t tag, size_t number) {
    const uint64_t mixed = Mix(tag);
    filter_[FilterBit(mixed) / 64] |= uint64_t{1} << FilterBit(mixed) % 64;
    size_t i = mixed & mask_;
    while (slots_[i].number != 0) i = (i + 1) & mask_;
    slots_[i] = Slot{tag, number + 1};
  }

  // Calls `visit` with the number of each path added with this tag.
  template <typename Visit>
  void ForEach(uint64_t tag, const Visit& visit) const {
    const uint64_t mixed = Mix(tag);
    const uint64_t bit = FilterBit(mixed);
    if ((filter_[bit / 64] >> bit % 64 & 1) == 0) return;
    for (size_t i = mixed & mask_; slots_[i].number != 0; i = (i + 1) & mask_) {
      if (slots_[i].tag == tag) visit(slots_[i].number - 1);
    }
  }

 private:
  static constexpr int kFilterBits = 16;
  static uint64_t FilterBit(uint64_t mixed) {
    return mixed >> (64 - kFilterBits);
  }

  struct Slot {
    uint64_t tag;
    size_t number;  // 0 when free, else the path's number + 1
  };
  size_t mask_;
  std::vector<Slot> slots_;
  uint64_t filter_[size_t{1} << (kFilterBits - 6)] = {};
};

}  // namespace

std::optional<std::wstring> ManifestIndex::Find(
    std::wstring_view runfiles_path) const {
  return std::move(FindEach({runfiles_path})[0]);
}

// Each line looks up its own tag among the paths', so that a pass costs
// about the same for one path or a thousand.
std::vector<std::optional<std::wstring>> ManifestIndex::FindEach(
    const std::vector<std::wstring_view>& runfiles_paths,
    std::vector<size_t>* line_numbers) const {
  std::vector<std::optional<std::wstring>> found(runfiles_paths.size());
  std::string bytes;  // the paths' UTF-8 forms, one after the other
  std::vector<size_t> ends;
  for (const std::wstring_view path : runfiles_paths) {
    AppendUtf8(path, &bytes);
    ends.push_back(bytes.size());
  }
  PathsByTag paths(runfiles_paths.size());
  std::vector<Key> keys;
  keys.reserve(runfiles_paths.size());
  size_t left = 0;
  for (size_t k = 0, start = 0; k < runfiles_paths.size(); start = ends[k++]) {
    keys.emplace_back(std::string_view(bytes.data() + start, ends[k] - start));
    // A blank ends every runfiles path in the file.
    if (runfiles_paths[k].find(L' ') != std::wstring_view::npos) continue;
    paths.Add(keys[k].tag >> kTagShift, k);
    ++left;
  }
  // Lines are in order, so the first line of a runfiles path is found first.
  for (size_t n = 0; n < lines_.size() && left > 0; ++n) {
    paths.ForEach(lines_[n] >> kTagShift, [&](size_t k) {
      if (found[k] || !HasKey(lines_[n], keys[k])) return;
      found[k] = RealPath(lines_[n], keys[k]);
      if (line_numbers != nullptr) (*line_numbers)[k] = n + 1;
      --left;
    });
  }
  return found;
}

ManifestIndex::Key::Key(std::string_view key) : bytes(key), tag(TagOf(key)) {}

// One pass over the bytes: each line's end and first blank.
bool ManifestIndex::Scan(std::string_view bytes, TextDecoder decode,
                         std::string* bad_line) {
  decode_ = decode;
  decoded_lines_.clear();
  lines_.clear();
  size_t text_size = bytes.size();
  lines_.reserve(bytes.size() / kLineBytesGuess);
  for (size_t start = 0; start < text_size;) {
    const KeyScan key = ScanKey(bytes, start);
    const size_t blank = key.end;
    size_t end = blank;
    if (blank < bytes.size() && bytes[blank] == ' ') {
      end = FindFirstHit(bytes, blank + 1, LineEnds);
    }
    if (end < bytes.size() && bytes[end] == kEndOfFile) {
      text_size = end;
      if (end == start) break;
    }
    std::string_view line(bytes.data() + start, end - start);
    if (end < text_size && line.ends_with('\r')) line.remove_suffix(1);
    if (blank == end) {  // an empty line has no blank either
      *bad_line = line;
      *this = ManifestIndex();
      return false;
    }
    const std::string_view key_bytes(line.data(), blank - start);
    lines_.push_back(key.plain_utf8 ? start | TagOf(key_bytes)
                                    : AddDecodedLine(line));
    start = end + 1;
  }
  text_ = std::string_view(bytes.data(), text_size);
  return true;
}

// Ill-formed bytes decode to replacement characters, so different bytes can
// give the same runfiles path, and decoding ends at a NUL: such a line is
// decoded whole, as its runfiles path and real path are defined, and kept in
// its UTF-8 form. A NUL before the first blank leaves no blank in the decoded
// line: all of it is the runfiles path, and the real path is empty.
ManifestIndex::LineRef ManifestIndex::AddDecodedLine(std::string_view line) {
  const std::wstring decoded = decode_(line);
  const size_t blank = std::min(decoded.find(L' '), decoded.size());
  const std::wstring_view whole(decoded);
  const std::wstring_view value =
      blank < whole.size() ? whole.substr(blank + 1) : std::wstring_view();
  const size_t offset = decoded_lines_.size();
  AppendUtf8(whole.substr(0, blank), &decoded_lines_);
  const size_t key_size = decoded_lines_.size() - offset;
  decoded_lines_.push_back(' ');
  AppendUtf8(value, &decoded_lines_);
  decoded_lines_.push_back('\0');
  const std::string_view key(decoded_lines_.data() + offset, key_size);
  return offset | kDecoded | TagOf(key);
}

// A key holds no blank, so a line that begins with it and a blank has
// exactly this key.
bool ManifestIndex::HasKey(LineRef line, const Key& key) const {
  if (line >> kTagShift != key.tag >> kTagShift) return false;
  const std::string_view text = LineAt(line);
  return text.size() > key.bytes.size() && text[key.bytes.size()] == ' ' &&
         text.starts_with(key.bytes);
}

std::wstring ManifestIndex::RealPath(LineRef line, const Key& key) const {
  const std::string_view text = LineAt(line);
  const size_t start = key.bytes.size() + 1;
  // A NUL ends the decoding of a line; the value needs it no further.
  size_t end = std::min(text.find_first_of(std::string_view("\n\0", 2), start),
                        text.size());
  if (end < text.size() && text[end] == '\n' && text[end - 1] == '\r') --end;
  const std::string_view value(text.data() + start, end - start);
  std::optional<std::wstring> decoded = DecodeUtf8(value);
  return decoded ? std::move(*decoded) : decode_(value);
}

std::string_view ManifestIndex::LineAt(LineRef line) const {
  const size_t offset = line & kOffsetBits;
  if ((line & kDecoded) != 0) {
    return std::string_view(decoded_lines_.data() + offset,
                            decoded_lines_.size() - offset);
  }
  return std::string_view(text_.data() + offset, text_.size() - offset);
}

}  // namespace kiln::core
