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

// The first byte at or after `from` that is `a` or `b`, or the size.
size_t FindFirst(std::string_view text, size_t from, char a, char b) {
  const uint64_t pattern_a = kOnes * static_cast<unsigned char>(a);
  const uint64_t pattern_b = kOnes * static_cast<unsigned char>(b);
  size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    const uint64_t word = Load8(text.data() + i);
    const uint64_t hits =
        ZeroBytes(word ^ pattern_a) | ZeroBytes(word ^ pattern_b);
    if (hits != 0) return i + std::countr_zero(hits) / 8;
  }
  for (; i < text.size(); ++i) {
    if (text[i] == a || text[i] == b) return i;
  }
  return text.size();
}

uint64_t Mix(uint64_t value) {
  value *= 0x9E3779B97F4A7C15;
  return value ^ (value >> 32);
}

uint64_t Hash(std::string_view key) {
  uint64_t hash = key.size();
  size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) hash = Mix(hash ^ Load8(key.data() + i));
  uint64_t tail = 0;
  std::memcpy(&tail, key.data() + i, key.size() - i);
  return Mix(Mix(hash ^ tail));
}

// At most half full, so that probe runs stay short.
size_t TableSize(size_t entries) { return std::bit_ceil(2 * entries + 2); }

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
  text_ = std::move(bytes);
  text_.resize(FindFirst(text_, 0, kEndOfFile, kEndOfFile));
  std::vector<Slot> lines;
  if (!ReadLines(&lines, bad_line)) {
    *this = Manifest();
    return false;
  }
  Index(lines);
  return true;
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
  const Slot& slot = slots_[Probe(key, Hash(key))];
  if (slot.line == Slot::kFree) return std::nullopt;
  const std::string_view line = LineAt(slot);
  const size_t start = key.size() + 1;
  const std::string_view value =
      line.substr(start, FindFirst(line, start, '\n', '\n') - start);
  std::optional<std::wstring> decoded = core::DecodeUtf8(value);
  if (!decoded) decoded = CstringToWstring(value);
  return decoded;
}

bool Manifest::ReadLines(std::vector<Slot>* lines, std::string* bad_line) {
  const std::string_view text(text_);
  for (size_t start = 0; start < text.size();) {
    const size_t end = FindFirst(text, start, '\n', '\n');
    std::string_view line = text.substr(start, end - start);
    if (end < text.size() && line.ends_with('\r')) {
      line.remove_suffix(1);
      text_[start + line.size()] = '\n';  // so that every line ends alike
    }
    const size_t blank = FindFirst(line, 0, ' ', ' ');
    if (blank == line.size()) {  // an empty line has no blank either
      *bad_line = line;
      return false;
    }
    lines->push_back(AddLine(line, blank));
    start = end + 1;
  }
  return true;
}

Manifest::Slot Manifest::AddLine(std::string_view line, size_t blank) {
  const std::string_view key = line.substr(0, blank);
  if (!core::IsPlainUtf8(key)) return AddDecodedLine(line);
  return Slot{.hash = Hash(key),
              .line = static_cast<uint64_t>(line.data() - text_.data())};
}

// Ill-formed bytes decode to replacement characters, so different bytes can
// give the same runfiles path, and decoding ends at a NUL: such a line is
// decoded whole, as its runfiles path and real path are defined, and kept in
// its UTF-8 form. A NUL before the first blank leaves no blank in the decoded
// line: all of it is the runfiles path, and the real path is empty.
Manifest::Slot Manifest::AddDecodedLine(std::string_view line) {
  const std::wstring decoded = CstringToWstring(line);
  const size_t blank = std::min(decoded.find(L' '), decoded.size());
  const std::wstring_view whole(decoded);
  const std::wstring_view value =
      blank < whole.size() ? whole.substr(blank + 1) : std::wstring_view();
  const size_t offset = decoded_lines_.size();
  core::AppendUtf8(whole.substr(0, blank), &decoded_lines_);
  const std::string_view key = std::string_view(decoded_lines_).substr(offset);
  const uint64_t hash = Hash(key);
  decoded_lines_.push_back(' ');
  core::AppendUtf8(value, &decoded_lines_);
  decoded_lines_.push_back('\n');
  return Slot{.hash = hash, .line = offset | Slot::kDecoded};
}

// Lines are placed in order, so the first line of a runfiles path keeps its
// slot. The table is far bigger than the caches: the slot of a line some way
// ahead is fetched while this one is placed.
void Manifest::Index(const std::vector<Slot>& lines) {
  constexpr size_t kAhead = 8;
  slots_.resize(TableSize(lines.size()));
  const size_t mask = slots_.size() - 1;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i + kAhead < lines.size()) {
      __builtin_prefetch(&slots_[lines[i + kAhead].hash & mask]);
    }
    const std::string_view line = LineAt(lines[i]);
    const std::string_view key = line.substr(0, FindFirst(line, 0, ' ', ' '));
    Slot& slot = slots_[Probe(key, lines[i].hash)];
    if (slot.line != Slot::kFree) continue;
    slot = lines[i];
    ++size_;
  }
}

// A key holds no blank, so a line that begins with it and a blank has
// exactly this key.
size_t Manifest::Probe(std::string_view key, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.line == Slot::kFree) return i;
    if (slot.hash != hash) continue;
    const std::string_view line = LineAt(slot);
    if (line.size() > key.size() && line[key.size()] == ' ' &&
        line.starts_with(key)) {
      return i;
    }
  }
}

std::string_view Manifest::LineAt(const Slot& slot) const {
  if ((slot.line & Slot::kDecoded) != 0) {
    return std::string_view(decoded_lines_).substr(slot.line & ~Slot::kDecoded);
  }
  return std::string_view(text_).substr(slot.line);
}

std::wstring LocateManifest(const std::wstring& own_path) {
  std::wstring path = FindManifest(own_path);
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

void LoadManifest(const std::wstring& manifest_path, Manifest* entries) {
  const BinaryFile file(ToAbsoluteWindowsPath(manifest_path));
  std::string bytes;
  if (!file.is_open() || !file.ReadAll(&bytes)) {
    FatalLauncherError(L"Couldn't open MANIFEST file: %ls",
                       manifest_path.c_str());
  }
  std::string bad_line;
  if (!entries->Parse(std::move(bytes), &bad_line)) {
    FatalLauncherError(L"Wrong MANIFEST format at line: %ls",
                       ShownUtf8(bad_line).c_str());
  }
}

}  // namespace kiln::launcher
