#include "launcher/manifest.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "core/byte_search.h"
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

uint64_t Load8(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Line feeds and 0x1A: both are 0x1A once bit 4 is set.
core::Bytes16 LineEnds(core::Bytes16 bytes) {
  return core::Equal(_mm_or_si128(bytes, core::Each(0x10)), kEndOfFile);
}

// Bytes below 0x21 (blank, line feed, 0x1A and the other controls) or
// outside ASCII: the signed comparison takes those for negative.
core::Bytes16 KeyStops(core::Bytes16 bytes) {
  return _mm_cmplt_epi8(bytes, core::Each(0x21));
}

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

// The key's size and bytes mixed eight at a time; the last word may overlap
// the one before.
uint64_t Hash(std::string_view key) {
  uint64_t hash = key.size();
  for (size_t i = 0; i + 8 < key.size(); i += 8) {
    hash = Mix(hash ^ Load8(key.data() + i));
  }
  return Mix(Mix(hash ^ LastWord(key)));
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
    at = core::FindFirstHit(text, at, KeyStops);
    if (at == text.size()) return KeyScan{at, plain_utf8};
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (EndsKey(byte)) return KeyScan{at, plain_utf8};
    const size_t length = byte < 0x80
                              ? 1
                              : core::Utf8SequenceLength(std::string_view(
                                    text.data() + at, text.size() - at));
    if (length == 0 || byte == 0) plain_utf8 = false;
    at += std::max<size_t>(length, 1);
  }
}

// A tag: the key's size from bit 48, up to kLongKey, and its fingerprint
// byte from bit 40.
constexpr int kKeySizeShift = 48;
constexpr size_t kLongKey = 0xFFFF;
constexpr int kFingerprintShift = 40;

// The key's size, up to kLongKey, and a byte mixed from its last sixteen
// bytes, where the paths of a MANIFEST differ most.
uint64_t TagOf(std::string_view key) {
  const uint64_t before =
      key.size() >= 16 ? Load8(key.data() + key.size() - 16) : 0;
  return (uint64_t{std::min(key.size(), kLongKey)} << kKeySizeShift) |
         (Mix(Mix(before) ^ LastWord(key)) >> 56 << kFingerprintShift);
}

// At most half full, so that probe runs stay short.
size_t TableSize(size_t entries) { return std::bit_ceil(2 * entries + 2); }

// What the list of lines is first sized for: lines of big programs'
// MANIFESTs are about 100 bytes or longer; far shorter ones make it grow.
constexpr size_t kLineBytesGuess = 64;

// Going through the list costs a fraction of a millisecond even for
// hundreds of thousands of lines, the index some milliseconds: a launch with
// more lookups than this (a Java class path) builds the index.
constexpr size_t kListLookups = 8;

// Line offsets have 39 bits, and decoded lines take at most three times the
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
  return Scan(bad_line);
}

bool Manifest::Parse(FileView bytes, std::string* bad_line) {
  *this = Manifest();
  view_ = std::move(bytes);
  return Scan(bad_line);
}

size_t Manifest::size() const {
  if (!slots_) BuildIndex();
  return size_;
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
  const LineRef* found = FindLine(Key(key));
  if (found == nullptr) return std::nullopt;
  const std::string_view line = LineAt(*found);
  const size_t start = key.size() + 1;
  // A NUL ends the decoding of a line; the value needs it no further.
  size_t end = std::min(line.find_first_of(std::string_view("\n\0", 2), start),
                        line.size());
  if (end < line.size() && line[end] == '\n' && line[end - 1] == '\r') --end;
  const std::string_view value = line.substr(start, end - start);
  std::optional<std::wstring> decoded = core::DecodeUtf8(value);
  if (!decoded) decoded = CstringToWstring(value);
  return decoded;
}

Manifest::Key::Key(std::string_view key) : bytes(key), tag(TagOf(key)) {}

// One pass over the bytes: each line's end and first blank.
bool Manifest::Scan(std::string* bad_line) {
  const std::string_view bytes = Bytes();
  text_size_ = bytes.size();
  lines_.reserve(bytes.size() / kLineBytesGuess);
  for (size_t start = 0; start < text_size_;) {
    const KeyScan key = ScanKey(bytes, start);
    const size_t blank = key.end;
    size_t end = blank;
    if (blank < bytes.size() && bytes[blank] == ' ') {
      end = core::FindFirstHit(bytes, blank + 1, LineEnds);
    }
    if (end < bytes.size() && bytes[end] == kEndOfFile) {
      text_size_ = end;
      if (end == start) break;
    }
    std::string_view line(bytes.data() + start, end - start);
    if (end < text_size_ && line.ends_with('\r')) line.remove_suffix(1);
    if (blank == end) {  // an empty line has no blank either
      *bad_line = line;
      *this = Manifest();
      return false;
    }
    const std::string_view key_bytes(line.data(), blank - start);
    lines_.push_back(key.plain_utf8 ? start | TagOf(key_bytes)
                                    : AddDecodedLine(line));
    start = end + 1;
  }
  return true;
}

// Ill-formed bytes decode to replacement characters, so different bytes can
// give the same runfiles path, and decoding ends at a NUL: such a line is
// decoded whole, as its runfiles path and real path are defined, and kept in
// its UTF-8 form. A NUL before the first blank leaves no blank in the decoded
// line: all of it is the runfiles path, and the real path is empty.
Manifest::LineRef Manifest::AddDecodedLine(std::string_view line) {
  const std::wstring decoded = CstringToWstring(line);
  const size_t blank = std::min(decoded.find(L' '), decoded.size());
  const std::wstring_view whole(decoded);
  const std::wstring_view value =
      blank < whole.size() ? whole.substr(blank + 1) : std::wstring_view();
  const size_t offset = decoded_lines_.size();
  core::AppendUtf8(whole.substr(0, blank), &decoded_lines_);
  const size_t key_size = decoded_lines_.size() - offset;
  decoded_lines_.push_back(' ');
  core::AppendUtf8(value, &decoded_lines_);
  decoded_lines_.push_back('\0');
  const std::string_view key(decoded_lines_.data() + offset, key_size);
  return offset | kDecoded | TagOf(key);
}

const Manifest::LineRef* Manifest::FindLine(const Key& key) const {
  if (!slots_ && lookups_ < kListLookups) {
    ++lookups_;
    return FindInList(key);
  }
  if (!slots_) BuildIndex();
  return FindInIndex(key);
}

// Lines are in order, so the first line of a runfiles path is found first.
const Manifest::LineRef* Manifest::FindInList(const Key& key) const {
  for (const LineRef& line : lines_) {
    if ((line & kTagBits) == key.tag && HasKey(line, key)) return &line;
  }
  return nullptr;
}

const Manifest::LineRef* Manifest::FindInIndex(const Key& key) const {
  const Slot slot = slots_[Probe(key, Hash(key.bytes))];
  return slot == 0 ? nullptr : &lines_[(slot & ~kHashBits) - 1];
}

// The index is far bigger than the caches: the slot of each line is fetched
// while the next lines are hashed, and the line placed some lines later,
// still in order, so that the first line of a runfiles path keeps its slot.
void Manifest::BuildIndex() const {
  constexpr size_t kAhead = 16;
  uint64_t hashes[kAhead];
  slot_count_ = TableSize(lines_.size());
  slots_ = std::make_unique<Slot[]>(slot_count_);
  for (size_t i = 0; i < lines_.size() + kAhead; ++i) {
    if (i >= kAhead) Insert(i - kAhead, hashes[i % kAhead]);
    if (i < lines_.size()) {
      hashes[i % kAhead] = Hash(KeyAt(lines_[i]));
      __builtin_prefetch(&slots_[hashes[i % kAhead] & (slot_count_ - 1)]);
    }
  }
}

void Manifest::Insert(size_t number, uint64_t hash) const {
  Key key(KeyAt(lines_[number]));
  Slot& slot = slots_[Probe(key, hash)];
  if (slot != 0) return;
  slot = (hash & kHashBits) | (number + 1);
  ++size_;
}

size_t Manifest::Probe(const Key& key, uint64_t hash) const {
  const size_t mask = slot_count_ - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot slot = slots_[i];
    if (slot == 0) return i;
    if (((slot ^ hash) & kHashBits) == 0 &&
        HasKey(lines_[(slot & ~kHashBits) - 1], key)) {
      return i;
    }
  }
}

// A key holds no blank, so a line that begins with it and a blank has
// exactly this key.
bool Manifest::HasKey(LineRef line, const Key& key) const {
  if ((line & kTagBits) != key.tag) return false;
  const std::string_view text = LineAt(line);
  return text.size() > key.bytes.size() && text[key.bytes.size()] == ' ' &&
         text.starts_with(key.bytes);
}

std::string_view Manifest::KeyAt(LineRef line) const {
  const std::string_view text = LineAt(line);
  const size_t size = line >> kKeySizeShift;  // kLongKey or less
  return std::string_view(text.data(), size < kLongKey ? size : text.find(' '));
}

std::string_view Manifest::LineAt(LineRef line) const {
  const size_t offset = line & kOffsetBits;
  if ((line & kDecoded) != 0) {
    return std::string_view(decoded_lines_.data() + offset,
                            decoded_lines_.size() - offset);
  }
  return std::string_view(Bytes().data() + offset, text_size_ - offset);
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
