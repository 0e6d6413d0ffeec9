#include "util/encoding.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "core/number_text.h"
#include "util/standard_streams.h"
#include "util/win32.h"

namespace kiln::util {
namespace {

// The first pass uses a buffer of length + 1 units: always enough from UTF-8
// to UTF-16, and from UTF-16 to UTF-8 only for ASCII. When the system says it
// is too small, it is asked for the size it needs and the conversion runs
// again into exactly that. `convert(buffer, size)` is the system conversion
// of a NUL-terminated input, which should write the NUL too; Wine's leaves it
// out after a truncated sequence, so only the units written are read.
template <typename Char, typename Convert>
bool ConvertInTwoPasses(size_t length, const Convert& convert,
                        std::basic_string<Char>* result, uint32_t* error) {
  int size = static_cast<int>(length + 1);
  auto buffer = std::make_unique_for_overwrite<Char[]>(size);
  int written = convert(buffer.get(), size);
  if (written == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    size = convert(nullptr, 0);
    if (size > 0) {
      buffer = std::make_unique_for_overwrite<Char[]>(size);
      written = convert(buffer.get(), size);
    }
  }
  if (written == 0) {
    if (error != nullptr) *error = GetLastError();
    return false;
  }
  const std::basic_string_view<Char> converted(buffer.get(), written);
  result->assign(converted.substr(0, converted.find(Char{0})));
  return true;
}

// The input's bytes up to its first NUL, as they are: they are not valid
// UTF-8, so nothing of the system may translate them.
[[noreturn]] void DecodingFailed(uint32_t error, std::string_view text) {
  std::string line = "CstringToWstring: failed with error ";
  line += core::NumberText(static_cast<int32_t>(error));
  line += " (0x";
  const std::string hex = core::NumberText(error, 16);
  line.append(8 - hex.size(), '0');
  line += hex;
  line += "), invalid input \"";
  line += text.substr(0, text.find('\0'));
  line += "\"\n";
  FILE* const stream = StandardStream(kStandardError);
  std::fwrite(line.data(), 1, line.size(), stream);
  std::exit(37);
}

bool NarrowToWide(UINT code_page, std::string_view text, std::wstring* result,
                  uint32_t* error) {
  const std::string terminated(text);
  return ConvertInTwoPasses(
      terminated.size(),
      [&terminated, code_page](wchar_t* buffer, int size) {
        return MultiByteToWideChar(code_page, 0, terminated.c_str(), -1, buffer,
                                   size);
      },
      result, error);
}

std::wstring Shown(UINT code_page, std::string_view text) {
  std::wstring shown;
  NarrowToWide(code_page, text, &shown, nullptr);
  return shown;
}

}  // namespace

bool Utf8ToWide(std::string_view text, std::wstring* result, uint32_t* error) {
  return NarrowToWide(CP_UTF8, text, result, error);
}

std::wstring ShownUtf8(std::string_view text) { return Shown(CP_UTF8, text); }

std::wstring ShownAnsi(std::string_view text) { return Shown(CP_ACP, text); }

bool WideToUtf8(std::wstring_view text, std::string* result, uint32_t* error) {
  const std::wstring terminated(text);
  return ConvertInTwoPasses(
      terminated.size(),
      [&terminated](char* buffer, int size) {
        return WideCharToMultiByte(CP_UTF8, 0, terminated.c_str(), -1, buffer,
                                   size, nullptr, nullptr);
      },
      result, error);
}

std::wstring CstringToWstring(std::string_view text) {
  std::wstring result;
  uint32_t error = 0;
  if (!Utf8ToWide(text, &result, &error)) DecodingFailed(error, text);
  return result;
}

}  // namespace kiln::util
