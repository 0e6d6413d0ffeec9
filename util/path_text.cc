/*
 * Edits paths as plain text, without asking the file system. Both suffix functions rely on one
 * test for ".exe" that ignores letter case, so "A.EXE" loses its suffix in one and stays unchanged
 * in the other.
 */
#include "util/path_text.h"

namespace kiln::launcher {
namespace {

constexpr std::wstring_view kExeSuffix = L".exe";

bool HasExeSuffix(std::wstring_view path) {
  // Keeps the unsigned subtraction below from wrapping around for short paths.
  if (path.size() < kExeSuffix.size()) return false;
  const std::wstring_view tail = path.substr(path.size() - kExeSuffix.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    // Only the path's side is lowered, so kExeSuffix has to stay in lower case.
    if (AsciiLower(tail[i]) != kExeSuffix[i]) return false;
  }
  return true;
}

}  // namespace

wchar_t AsciiLower(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

std::wstring AsciiLower(std::wstring_view text) {
  std::wstring lower(text);
  for (wchar_t& c : lower) c = AsciiLower(c);
  return lower;
}

std::wstring WithoutExeSuffix(std::wstring_view path) {
  if (HasExeSuffix(path)) path.remove_suffix(kExeSuffix.size());
  return std::wstring(path);
}

std::wstring WithExeSuffix(std::wstring_view path) {
  std::wstring result(path);
  if (!HasExeSuffix(path)) result += kExeSuffix;
  return result;
}

std::wstring ParentDirectory(std::wstring_view path) {
  // The separator goes too: "C:\a\b" gives "C:\a", "C:\a" gives "C:", and "\a" gives an empty
  // string.
  const size_t last_separator = path.find_last_of(L"\\/");
  if (last_separator == std::wstring_view::npos) return std::wstring(path);
  return std::wstring(path.substr(0, last_separator));
}

}  // namespace kiln::launcher
