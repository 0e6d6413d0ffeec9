// The MANIFEST scan and its lookups agree with reading the file the simple
// way (split it into lines, decode each whole, split it at its first blank,
// the first line of a runfiles path wins) on every input, under both ways of
// replacing ill-formed bytes: the same bad line, or the same real path (or
// none) for every runfiles path asked, one at a time or all in one pass.
//
// Input: the MANIFEST's bytes.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/manifest_index.h"
#include "core/utf8.h"
#include "fuzz/check.h"
#include "fuzz/reference_utf8.h"

namespace kiln::fuzz {
namespace {

using core::ManifestIndex;
using core::TextDecoder;

std::wstring DecodeEachByte(std::string_view text) {
  return DecodeReplacing(text, Replacement::kEachByte);
}

std::wstring DecodeMaximalSubparts(std::string_view text) {
  return DecodeReplacing(text, Replacement::kMaximalSubpart);
}

struct ReferenceManifest {
  std::optional<std::string> bad_line;
  std::map<std::wstring, std::wstring> real_paths;
};

// A 0x1A ends the text, a line feed ends a line and a carriage return right
// before it is dropped; a line without a blank (an empty one too) spoils the
// whole file.
ReferenceManifest ReadLines(std::string_view bytes, TextDecoder decode) {
  ReferenceManifest manifest;
  const std::string_view text = bytes.substr(0, bytes.find('\x1A'));
  for (size_t start = 0; start < text.size();) {
    const size_t feed = text.find('\n', start);
    std::string_view line = text.substr(start, feed - start);
    if (feed != std::string_view::npos && line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    if (line.find(' ') == std::string_view::npos) {
      manifest.bad_line = line;
      manifest.real_paths.clear();
      return manifest;
    }
    const std::wstring decoded = decode(line);
    const size_t blank = decoded.find(L' ');
    manifest.real_paths.emplace(
        decoded.substr(0, blank),
        blank == std::wstring::npos ? L"" : decoded.substr(blank + 1));
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
  return manifest;
}

// Every runfiles path of the file, and paths next to them that are not
// there: one unit more or less, a blank, a NUL, a lone surrogate, and the
// path of the MANIFEST that the index held before.
std::vector<std::wstring> PathsToAsk(const ReferenceManifest& manifest,
                                     std::string_view bytes) {
  std::vector<std::wstring> paths = {L"ws/earlier", L"", L" ", L"\xD800"};
  for (const auto& [path, real_path] : manifest.real_paths) {
    paths.push_back(path);
    paths.push_back(path + L"x");
    paths.push_back(path + L" ");
    paths.push_back(path + std::wstring(1, L'\0'));
    paths.push_back(path + L"\xDC00");
    if (!path.empty()) paths.push_back(path.substr(0, path.size() - 1));
  }
  // The first word of the file as exact UTF-8, whatever the lines say.
  const std::string_view word = bytes.substr(0, bytes.find_first_of(" \n"));
  if (std::optional<std::wstring> exact = core::DecodeUtf8(word)) {
    paths.push_back(std::move(*exact));
  }
  return paths;
}

std::string Found(const std::optional<std::wstring>& real_path) {
  return real_path ? Shown(*real_path) : std::string("nothing");
}

void CheckScan(std::string_view bytes, TextDecoder decode) {
  const ReferenceManifest expected = ReadLines(bytes, decode);
  ManifestIndex index;
  std::string bad_line = "not set";
  // An index scanned before must keep nothing of that scan.
  KILN_FUZZ_CHECK(index.Scan("ws/earlier E\n", decode, &bad_line), bad_line);
  const bool valid = index.Scan(bytes, decode, &bad_line);
  KILN_FUZZ_CHECK(valid == !expected.bad_line.has_value(),
                  Shown(bytes) + " bad line " + Shown(bad_line));
  if (!valid) {
    KILN_FUZZ_CHECK(bad_line == *expected.bad_line,
                    Shown(bytes) + " named " + Shown(bad_line) + ", expected " +
                        Shown(*expected.bad_line));
  }
  KILN_FUZZ_CHECK(index.empty() == expected.real_paths.empty(), Shown(bytes));
  const std::vector<std::wstring> paths = PathsToAsk(expected, bytes);
  const std::vector<std::wstring_view> views(paths.begin(), paths.end());
  const std::vector<std::optional<std::wstring>> all = index.FindEach(views);
  KILN_FUZZ_CHECK(all.size() == paths.size(), Shown(bytes));
  for (size_t i = 0; i < paths.size(); ++i) {
    const auto entry = expected.real_paths.find(paths[i]);
    const std::optional<std::wstring> real_path =
        entry == expected.real_paths.end()
            ? std::nullopt
            : std::optional<std::wstring>(entry->second);
    const std::optional<std::wstring> one = index.Find(paths[i]);
    // Built only for a report: Shown is costly.
    const auto what = [&] {
      return Shown(bytes) + "\nrunfiles path " + Shown(paths[i]) +
             "\nexpected " + Found(real_path);
    };
    KILN_FUZZ_CHECK(one == real_path, what() + "\nFind gave " + Found(one));
    KILN_FUZZ_CHECK(all[i] == real_path,
                    what() + "\nFindEach gave " + Found(all[i]));
  }
}

}  // namespace
}  // namespace kiln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kiln::fuzz::CheckScan(bytes, kiln::fuzz::DecodeEachByte);
  kiln::fuzz::CheckScan(bytes, kiln::fuzz::DecodeMaximalSubparts);
  return 0;
}
