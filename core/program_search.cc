#include "core/program_search.h"

#include "core/ascii.h"
#include "core/windows_path.h"

namespace kiln::core {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsAsciiLetter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// A drive path (`C:\`) or a network or device path (`\\server\share`,
// `\\?\C:\`). The rest depends on the current folder or drive: a relative
// entry is a search of the current folder by another name, the very search
// that a bare name must not get.
bool IsAbsoluteFolder(std::wstring_view folder) {
  if (folder.size() >= 3 && IsAsciiLetter(folder[0]) && folder[1] == L':' &&
      IsSeparator(folder[2])) {
    return true;
  }
  return folder.size() >= 3 && IsSeparator(folder[0]) && IsSeparator(folder[1]);
}

template <typename Char>
bool EndsAsABatchFile(std::basic_string_view<Char> path) {
  size_t end = path.size();
  while (end > 0 &&
         (path[end - 1] == Char{'.'} || path[end - 1] == Char{' '})) {
    --end;
  }
  if (end < 4) return false;
  const std::basic_string_view<Char> suffix = path.substr(end - 4, 4);
  auto is = [suffix](const char* text) {
    for (size_t i = 0; i < 4; ++i) {
      if (AsciiLower(suffix[i]) != static_cast<Char>(text[i])) return false;
    }
    return true;
  };
  return is(".bat") || is(".cmd");
}

}  // namespace

bool IsBatchFile(std::wstring_view path) { return EndsAsABatchFile(path); }
bool IsBatchFile(std::string_view path) { return EndsAsABatchFile(path); }

bool IsBareProgramName(std::wstring_view name) {
  return !name.empty() && name.find_first_of(L"\\/:") == name.npos;
}

bool IsRelativeProgramPath(std::wstring_view path) {
  return !IsBareProgramName(path) && !PathIsAbsolute(path);
}

std::wstring ProgramFileName(std::wstring_view bare_name) {
  std::wstring file(bare_name);
  if (bare_name.find(L'.') == bare_name.npos) file += L".exe";
  return file;
}

bool NextSearchFolder(std::wstring_view* rest, std::wstring* folder) {
  while (!rest->empty()) {
    folder->clear();
    bool quoted = false;
    size_t i = 0;
    for (; i < rest->size() && ((*rest)[i] != L';' || quoted); ++i) {
      if ((*rest)[i] == L'"') {
        quoted = !quoted;
      } else {
        *folder += (*rest)[i];
      }
    }
    rest->remove_prefix(i < rest->size() ? i + 1 : i);
    if (IsAbsoluteFolder(*folder)) return true;
  }
  return false;
}

std::wstring FileInFolder(std::wstring_view folder,
                          std::wstring_view file_name) {
  std::wstring file(folder);
  if (!IsSeparator(file.back())) file += L'\\';
  return file += file_name;
}

}  // namespace kiln::core
