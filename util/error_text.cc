#include "util/error_text.h"

#include <memory>

#include "core/ascii.h"
#include "core/number_text.h"
#include "util/win32.h"

namespace kiln::util {
namespace {

// Both lookups look in the system's message table only, in the user's
// default language, and have the system allocate the text.
constexpr DWORD kFormatFlags = FORMAT_MESSAGE_ALLOCATE_BUFFER |
                               FORMAT_MESSAGE_IGNORE_INSERTS |
                               FORMAT_MESSAGE_FROM_SYSTEM;
constexpr DWORD kUserDefaultLanguage = 0x0400;

struct LocalFreeDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};
template <typename Char>
using SystemText = std::unique_ptr<Char, LocalFreeDeleter>;

}  // namespace

std::string LastErrorText() { return ErrorCodeText(GetLastError()); }

std::string ErrorCodeText(uint32_t code) {
  if (code == 0) return {};
  char* buffer = nullptr;
  const DWORD count =
      FormatMessageA(kFormatFlags, nullptr, code, kUserDefaultLanguage,
                     reinterpret_cast<char*>(&buffer), 0, nullptr);
  const DWORD format_error = GetLastError();
  const SystemText<char> text(buffer);
  // Appended piece by piece: each "+" would be a library function of its own
  // in every launcher copy.
  std::string shown = "(error: ";
  if (count != 0 && text != nullptr) {
    shown += core::NumberText(code);
    shown += "): ";
    shown.append(text.get(), count);
    return shown;
  }
  shown += "0x";
  shown += core::NumberText(code, 16);
  shown += "): <FormatMessageA failed: 0x";
  shown += core::NumberText(format_error, 16);
  shown += ">";
  return shown;
}

std::wstring SystemErrorText(uint32_t code) {
  if (code == 0) return {};
  wchar_t* buffer = nullptr;
  const DWORD count =
      FormatMessageW(kFormatFlags, nullptr, code, kUserDefaultLanguage,
                     reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const DWORD format_error = GetLastError();
  const SystemText<wchar_t> text(buffer);
  if (count == 0) {
    std::wstring shown;
    core::AppendAscii("Error code ", &shown);
    shown += core::WideNumberText(code);
    core::AppendAscii("; cannot format message due to error code ", &shown);
    shown += core::WideNumberText(format_error);
    return shown;
  }
  return std::wstring(text.get(), count);
}

}  // namespace kiln::util
