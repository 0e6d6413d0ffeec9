#include "maker/entries_file.h"

namespace kiln::maker {

void AppendFileEntries(const std::string& name, std::string_view bytes,
                       std::vector<GivenEntry>* entries) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(3);
  for (size_t line = 1; !bytes.empty(); ++line) {
    const size_t end = bytes.find('\n');
    std::string_view text = bytes.substr(0, end);
    if (text.ends_with('\r')) text.remove_suffix(1);
    entries->push_back(
        {std::string(text), name + ":" + std::to_string(line), true});
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
}

}  // namespace kiln::maker
