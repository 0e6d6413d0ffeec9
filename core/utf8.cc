#include "core/utf8.h"

namespace kiln::core {

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const size_t length = Utf8SequenceLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

void AppendUtf8(std::wstring_view text, std::string* out) {
  const size_t size = out->size();
  out->resize(size + Utf8Capacity(text.size()));
  out->resize(size + EncodeUtf8(text, out->data() + size));
}

}  // namespace kiln::core
