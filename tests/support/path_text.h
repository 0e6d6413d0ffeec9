// Expected paths, as the launcher spells them: its runfiles directory is
// ASCII-lower-cased, its MANIFEST path has forward slashes.
#ifndef KILN_TESTS_SUPPORT_PATH_TEXT_H_
#define KILN_TESTS_SUPPORT_PATH_TEXT_H_

#include <string>

#include "core/ascii.h"

namespace kiln::test {

using core::AsciiLower;

inline std::wstring Slashes(std::wstring text) {
  for (wchar_t& c : text) {
    if (c == L'\\') c = L'/';
  }
  return text;
}

// Everything before the last backslash.
inline std::wstring ParentOf(const std::wstring& path) {
  return path.substr(0, path.rfind(L'\\'));
}

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_PATH_TEXT_H_
