/*
 * Edits a path purely as text; nothing here touches the disk. One suffix test, which ignores ASCII
 * letter case, decides both the removal and the addition of ".exe", and the runfiles path builds
 * on the addition.
 */
#include "core/path_text.h"

#include "core/ascii.h"

namespace kiln::core {
namespace {

constexpr std::wstring_view kExeSuffix = L".exe";

bool HasExeSuffix(std::wstring_view path) {
  // Without this check the subtraction below would wrap around.
  if (path.size() < kExeSuffix.size()) return false;
  const std::wstring_view tail = path.substr(path.size() - kExeSuffix.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    if (AsciiLower(tail[i]) != kExeSuffix[i]) return false;
  }
  return true;
}

}  // namespace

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
  const size_t last_separator = path.find_last_of(L"\\/");
  if (last_separator == std::wstring_view::npos) return std::wstring(path);
  // The separator itself goes too: `\b` gives an empty text.
  return std::wstring(path.substr(0, last_separator));
}

std::wstring DefaultRunfilesPath(std::wstring_view program_path) {
  return WithExeSuffix(program_path) + L".runfiles";
}

}  // namespace kiln::core
