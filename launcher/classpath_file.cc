#include "launcher/classpath_file.h"

#include <cstdio>

#include "core/ascii.h"
#include "core/path_text.h"
#include "core/windows_path.h"
#include "util/encoding.h"
#include "util/messages.h"
#include "util/trace.h"

namespace kiln::launcher {
namespace {

// Text mode turns each line feed into CR LF. The C runtime opens the file
// without denying other processes access to it.
bool WriteTextFile(const std::wstring& path, const std::string& bytes) {
  FILE* file = _wfopen(path.c_str(), L"w");
  if (file == nullptr) return false;
  const bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The stream is closed even after a short write, and the result counts because buffered bytes
  // may reach the file only here.
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

}  // namespace

std::wstring ClasspathFilePath(std::wstring_view launcher_path,
                               std::wstring_view file_id) {
  std::wstring path = core::WithoutExeSuffix(launcher_path);
  path += L'-';
  path += file_id;
  core::AppendAscii("-classpath.txt", &path);
  core::AddLongPathPrefix(&path);
  return path;
}

std::wstring ClasspathFileText(std::wstring_view classpath) {
  std::wstring text;
  // Two quotes and the line feed make the 3 extra units; swapping slashes keeps the length.
  text.reserve(classpath.size() + 3);
  text += L'"';
  for (const wchar_t c : classpath) text += c == L'\\' ? L'/' : c;
  text += L"\"\n";
  return text;
}

std::wstring WriteClasspathFile(std::wstring_view launcher_path,
                                std::wstring_view file_id,
                                std::wstring_view classpath) {
  const std::wstring text = ClasspathFileText(classpath);
  std::string bytes;
  if (!util::WideToUtf8(text, &bytes)) {
    util::FatalLauncherError("Couldn't convert classpath to UTF-8: %ls",
                             text.c_str());
  }
  std::wstring path = ClasspathFilePath(launcher_path, file_id);
  if (!WriteTextFile(path, bytes)) {
    util::FatalLauncherError("Couldn't write classpath flagfile: %ls",
                             path.c_str());
  }
  util::Trace("classpath file: %", path);
  return path;
}

}  // namespace kiln::launcher
