#include "launcher/manifest.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "core/path_text.h"
#include "core/utf8.h"
#include "util/binary_file.h"
#include "util/encoding.h"
#include "util/environment.h"
#include "util/file_queries.h"
#include "util/messages.h"
#include "util/windows_path.h"

namespace kiln::launcher {
namespace {

constexpr char kEndOfFile = '\x1A';  // ends a file read in text mode

// Eight bytes at a time: the load scans every byte of files of many MB.
constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;

uint64_t Load8(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The high bit of each zero byte of `word`. Bits above the lowest zero byte
// may be wrong (borrows), so only the lowest one is to be used.
uint64_t ZeroBytes(uint64_t word) { return (word - kOnes) & ~word & kHighBits; }

// The first byte at or after `from` that is `a`, `b` or `c`, or the size.
size_t FindFirst(std::string_view text, size_t from, char a, char b, char c) {
  const uint64_t pattern_a = kOnes * static_cast<unsigned char>(a);
  const uint64_t pattern_b = kOnes * static_cast<unsigned char>(b);
  const uint64_t pattern_c = kOnes * static_cast<unsigned char>(c);
  size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    const uint64_t word = Load8(text.data() + i);
    const uint64_t hits = ZeroBytes(word ^ pattern_a) |
                          ZeroBytes(word ^ pattern_b) |
                          ZeroBytes(word ^ pattern_c);
    if (hits != 0) return i + std::countr_zero(hits) / 8;
  }
  for (; i < text.size(); ++i) {
    if (text[i] == a || text[i] == b || text[i] == c) return i;
  }
  return text.size();
}

uint64_t Mix(uint64_t value) {
  value *= 0x9E3779B97F4A7C15;
  return value ^ (value >> 32);
}

// The key's bytes mixed eight at a time, the last ones padded with zeros, so
// that the load can hash a key while it searches for its end.
uint64_t MixWord(uint64_t hash, uint64_t word) { return Mix(hash ^ word); }
uint64_t FinishHash(uint64_t hash, size_t size) {
  return Mix(Mix(hash ^ size));
}

uint64_t Hash(std::string_view key) {
  uint64_t hash = 0;
  size_t i = 0;
  for (; i + 8 <= key.size(); i += 8)
    hash = MixWord(hash, Load8(key.data() + i));
  if (i < key.size()) {
    uint64_t tail = 0;
    std::memcpy(&tail, key.data() + i, key.size() - i);
    hash = MixWord(hash, tail);
  }
  return FinishHash(hash, key.size());
}

// The high bit of each byte below 0x21 (blank, line feed, 0x1A and the other
// controls) or outside ASCII. Only the lowest one is sure: the others may be
// set by borrows.
uint64_t KeyStops(uint64_t word) {
  return ((word - kOnes * 0x21) | word) & kHighBits;
}

bool EndsKey(unsigned char byte) {
  return byte == ' ' || (byte | 0x10) == kEndOfFile;  // or a line feed
}

// The eight bytes at `i`, zeros past the end.
uint64_t WordAt(std::string_view text, size_t i) {
  if (i + 8 <= text.size()) return Load8(text.data() + i);
  uint64_t word = 0;
  std::memcpy(&word, text.data() + i, text.size() - i);
  return word;
}

// The key from `start`, looked at once: where it ends (a blank, line feed,
// 0x1A or the end of the text), its hash, and whether it holds bytes that
// may need decoding (outside ASCII, or controls).
struct KeyScan {
  size_t end;
  uint64_t hash;
  bool plain_ascii;
};

KeyScan ScanKey(std::string_view text, size_t start) {
  uint64_t hash = 0;
  bool plain_ascii = true;
  for (size_t i = start;; i += 8) {
    const uint64_t word = WordAt(text, i);
    for (uint64_t stops = KeyStops(word); stops != 0; stops &= stops - 1) {
      const int byte_index = std::countr_zero(stops) / 8;
      const size_t at = i + byte_index;
      if (at >= text.size() || EndsKey(static_cast<unsigned char>(text[at]))) {
        if (byte_index > 0) {
          const uint64_t mask = ~uint64_t{0} >> (64 - 8 * byte_index);
          hash = MixWord(hash, word & mask);
        }
        return KeyScan{at, FinishHash(hash, at - start), plain_ascii};
      }
      plain_ascii = false;
    }
    hash = MixWord(hash, word);
  }
}

// The first line feed or 0x1A at or after `from`, or the size: both are
// 0x1A once bit 4 is set.
size_t FindLineEnd(std::string_view text, size_t from) {
  const uint64_t pattern = kOnes * static_cast<unsigned char>(kEndOfFile);
  const uint64_t bit4 = kOnes * 0x10;
  size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    const uint64_t hits = ZeroBytes((Load8(text.data() + i) | bit4) ^ pattern);
    if (hits != 0) return i + std::countr_zero(hits) / 8;
  }
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) | 0x10) == kEndOfFile) return i;
  }
  return text.size();
}

// At most half full, so that probe runs stay short.
size_t TableSize(size_t entries) { return std::bit_ceil(2 * entries + 2); }

// What the index is first sized for: lines of big programs' MANIFESTs are
// about 100 bytes or longer; shorter ones make the index grow.
constexpr size_t kLineBytesGuess = 128;

// Slot offsets have 39 bits, and decoded lines take at most three times the
// bytes of their line.
constexpr int64_t kMaxManifestBytes = int64_t{1} << 37;

[[noreturn]] void CannotOpen(const std::wstring& manifest_path) {
  FatalLauncherError(L"Couldn't open MANIFEST file: %ls",
                     manifest_path.c_str());
}

std::wstring FindManifest(const std::wstring& own_path) {
  std::wstring path;
  if (ReadEnv(L"RUNFILES_MANIFEST_FILE", &path) && FileExists(path)) {
    return path;
  }
  std::wstring directory;
  if (ReadEnv(L"RUNFILES_DIR", &directory) &&
      FileExists(directory + L"/MANIFEST")) {
    return directory + L"/MANIFEST";
  }
  const std::wstring runfiles = core::DefaultRunfilesPath(own_path);
  for (const wchar_t* suffix : {L"/MANIFEST", L"_manifest"}) {
    if (FileExists(runfiles + suffix)) return runfiles + suffix;
  }
  return {};
}

}  // namespace

bool Manifest::Parse(std::string bytes, std::string* bad_line) {
  *this = Manifest();
  owned_ = std::move(bytes);
  return Index(bad_line);
}

bool Manifest::Parse(FileView bytes, std::string* bad_line) {
  *this = Manifest();
  view_ = std::move(bytes);
  return Index(bad_line);
}

std::optional<std::wstring> Manifest::Find(
    std::wstring_view runfiles_path) const {
  // A blank ends every runfiles path in the file.
  if (empty() || runfiles_path.find(L' ') != std::wstring_view::npos) {
    return std::nullopt;
  }
  // Runfiles paths are mostly short enough for the stack.
  char short_key[1024];
  std::string long_key;
  char* key_bytes = short_key;
  if (core::Utf8Capacity(runfiles_path.size()) > sizeof short_key) {
    long_key.resize(core::Utf8Capacity(runfiles_path.size()));
    key_bytes = long_key.data();
  }
  const std::string_view key(key_bytes,
                             core::EncodeUtf8(runfiles_path, key_bytes));
  const Slot slot = slots_[Probe(key, Hash(key))];
  if (slot == 0) return std::nullopt;
  const std::string_view line = LineAt(slot);
  const size_t start = key.size() + 1;
  // A NUL ends the decoding of a line; the value needs it no further.
  size_t end = FindFirst(line, start, '\n', '\0', '\0');
  if (end < line.size() && line[end] == '\n' && line[end - 1] == '\r') --end;
  const std::string_view value = line.substr(start, end - start);
  std::optional<std::wstring> decoded = core::DecodeUtf8(value);
  if (!decoded) decoded = CstringToWstring(value);
  return decoded;
}

// One pass over the bytes: each line's end and first blank. The index is far
// bigger than the caches: the slot of each line is fetched while the next
// lines are read, and the line placed some lines later, still in order.
bool Manifest::Index(std::string* bad_line) {
  constexpr size_t kAhead = 16;
  Line ahead[kAhead];
  size_t lines = 0;
  const std::string_view bytes = Bytes();
  text_size_ = bytes.size();
  slot_count_ = TableSize(bytes.size() / kLineBytesGuess);
  slots_ = std::make_unique<Slot[]>(slot_count_);
  for (size_t start = 0; start < text_size_;) {
    const KeyScan key = ScanKey(bytes, start);
    const size_t blank = key.end;
    size_t end = blank;
    if (blank < bytes.size() && bytes[blank] == ' ') {
      end = FindLineEnd(bytes, blank + 1);
    }
    if (end < bytes.size() && bytes[end] == kEndOfFile) {
      text_size_ = end;
      if (end == start) break;
    }
    std::string_view line = bytes.substr(start, end - start);
    if (end < text_size_ && line.ends_with('\r')) line.remove_suffix(1);
    if (blank == end) {  // an empty line has no blank either
      *bad_line = line;
      *this = Manifest();
      return false;
    }
    const std::string_view key_bytes = line.substr(0, blank - start);
    const Line added = key.plain_ascii || core::IsPlainUtf8(key_bytes)
                           ? AddLine(line, key_bytes.size(), key.hash)
                           : AddDecodedLine(line);
    __builtin_prefetch(&slots_[added.hash & (slot_count_ - 1)]);
    Line& queued = ahead[lines++ % kAhead];
    if (lines > kAhead) Insert(queued);
    queued = added;
    start = end + 1;
  }
  for (size_t i = lines > kAhead ? lines - kAhead : 0; i < lines; ++i) {
    Insert(ahead[i % kAhead]);
  }
  return true;
}

Manifest::Line Manifest::AddLine(std::string_view line, size_t key_size,
                                 uint64_t hash) const {
  const size_t offset = line.data() - Bytes().data();
  return Line{hash, (hash & kHashBits) | (offset + 1), key_size};
}

// Ill-formed bytes decode to replacement characters, so different bytes can
// give the same runfiles path, and decoding ends at a NUL: such a line is
// decoded whole, as its runfiles path and real path are defined, and kept in
// its UTF-8 form. A NUL before the first blank leaves no blank in the decoded
// line: all of it is the runfiles path, and the real path is empty.
Manifest::Line Manifest::AddDecodedLine(std::string_view line) {
  const std::wstring decoded = CstringToWstring(line);
  const size_t blank = std::min(decoded.find(L' '), decoded.size());
  const std::wstring_view whole(decoded);
  const std::wstring_view value =
      blank < whole.size() ? whole.substr(blank + 1) : std::wstring_view();
  const size_t offset = decoded_lines_.size();
  core::AppendUtf8(whole.substr(0, blank), &decoded_lines_);
  const size_t key_size = decoded_lines_.size() - offset;
  const uint64_t hash = Hash(std::string_view(decoded_lines_).substr(offset));
  decoded_lines_.push_back(' ');
  core::AppendUtf8(value, &decoded_lines_);
  decoded_lines_.push_back('\0');
  return Line{hash, (hash & kHashBits) | kDecoded | (offset + 1), key_size};
}

// Lines come in order, so the first line of a runfiles path keeps its slot.
void Manifest::Insert(const Line& line) {
  if (2 * (size_ + 1) > slot_count_) Grow();
  Slot& free =
      slots_[Probe(LineAt(line.slot).substr(0, line.key_size), line.hash)];
  if (free != 0) return;
  free = line.slot;
  ++size_;
}

void Manifest::Grow() {
  const std::unique_ptr<Slot[]> old = std::move(slots_);
  const size_t old_count = std::exchange(slot_count_, 2 * slot_count_);
  slots_ = std::make_unique<Slot[]>(slot_count_);
  const size_t mask = slot_count_ - 1;
  for (size_t k = 0; k < old_count; ++k) {
    const Slot slot = old[k];
    if (slot == 0) continue;
    const std::string_view line = LineAt(slot);
    size_t i = Hash(line.substr(0, FindFirst(line, 0, ' ', ' ', ' '))) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

// A key holds no blank, so a line that begins with it and a blank has
// exactly this key.
size_t Manifest::Probe(std::string_view key, uint64_t hash) const {
  const size_t mask = slot_count_ - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot slot = slots_[i];
    if (slot == 0) return i;
    if (((slot ^ hash) & kHashBits) != 0) continue;
    const std::string_view line = LineAt(slot);
    if (line.size() > key.size() && line[key.size()] == ' ' &&
        line.starts_with(key)) {
      return i;
    }
  }
}

std::string_view Manifest::LineAt(Slot slot) const {
  const size_t offset = (slot & kOffsetBits) - 1;
  if ((slot & kDecoded) != 0) {
    return std::string_view(decoded_lines_).substr(offset);
  }
  return Text().substr(offset);
}

std::string_view Manifest::Bytes() const {
  return view_.bytes().empty() ? std::string_view(owned_) : view_.bytes();
}

std::wstring LocateManifest(const std::wstring& own_path) {
  std::wstring path = FindManifest(own_path);
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

void LoadManifest(const std::wstring& manifest_path, Manifest* entries) {
  const BinaryFile file(ToAbsoluteWindowsPath(manifest_path));
  const int64_t size = file.is_open() ? file.Size() : -1;
  if (size < 0 || size > kMaxManifestBytes) CannotOpen(manifest_path);
  // Mapped, the file's pages are shared with the system's cache instead of
  // copied; an empty file cannot be mapped.
  if (size == 0) return;
  FileView view;
  if (!file.Map(static_cast<size_t>(size),
                L"Couldn't read MANIFEST file: " + manifest_path, &view)) {
    CannotOpen(manifest_path);
  }
  std::string bad_line;
  if (!entries->Parse(std::move(view), &bad_line)) {
    FatalLauncherError(L"Wrong MANIFEST format at line: %ls",
                       ShownUtf8(bad_line).c_str());
  }
}

}  // namespace kiln::launcher
