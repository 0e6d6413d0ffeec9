#include "maker/entries_file.h"

namespace kiln::maker {
namespace {

// Whether `bytes` look like UTF-16: a UTF-16 byte order mark, or in the
// first bytes a NUL in every other place and nowhere else, as ASCII text
// comes out in UTF-16 (what PowerShell 5's ">" writes).
bool IsUtf16(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    return true;
  }
  const std::string_view start = bytes.substr(0, 64);
  if (start.size() < 2 || start.size() % 2 != 0) return false;
  const auto nul_in_every = [start](size_t first) {
    for (size_t i = 0; i < start.size(); ++i) {
      if ((start[i] == '\0') != (i % 2 == first)) return false;
    }
    return true;
  };
  return nul_in_every(0) || nul_in_every(1);
}

bool IsComment(std::string_view line) {
  return line.starts_with('#') ||
         line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

std::string AppendFileEntries(const std::string& name, std::string_view bytes,
                              std::vector<GivenEntry>* entries) {
  if (IsUtf16(bytes)) {
    return name +
           " is UTF-16 text; an entries file is UTF-8: convert it (iconv -f "
           "UTF-16 -t UTF-8), or write it in UTF-8 (PowerShell: Out-File "
           "-Encoding utf8)";
  }
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(3);
  for (size_t line = 1; !bytes.empty(); ++line) {
    const size_t end = bytes.find('\n');
    std::string_view text = bytes.substr(0, end);
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (!IsComment(text)) {
      entries->push_back(
          {std::string(text), name + ":" + std::to_string(line), true});
    }
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return "";
}

}  // namespace kiln::maker
