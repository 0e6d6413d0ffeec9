#include "util/environment.h"

#include <utility>

#include "util/trace.h"
#include "util/win32.h"

namespace kiln::util {
namespace {

// Room for any value the system's documented limit allows, terminator
// included.
constexpr DWORD kValueBufferSize = 32767;

// The value's length when it fit into `size` units (0 when the variable is
// unset or empty), else the size it needs, terminator included.
DWORD ReadVariable(const wchar_t* name, std::wstring* buffer, DWORD size) {
  buffer->resize(size);
  return GetEnvironmentVariableW(name, buffer->data(), size);
}

}  // namespace

bool ReadEnv(const wchar_t* name, std::wstring* value) {
  std::wstring buffer;
  DWORD size = kValueBufferSize;
  DWORD length = ReadVariable(name, &buffer, size);
  // A longer value is not copied: the system reports the size it needs, and
  // the value is read again into exactly that much room. Only a value that
  // changed in between (another thread) can still not fit; then nothing was
  // copied and the variable counts as unreadable.
  if (length >= size) {
    size = length;
    length = ReadVariable(name, &buffer, size);
    if (length >= size) return false;
  }
  if (length == 0) return false;
  buffer.resize(length);
  *value = std::move(buffer);
  return true;
}

bool WriteEnv(const wchar_t* name, const std::wstring& value) {
  Trace("set %=%", name, value);
  return SetEnvironmentVariableW(name, value.c_str()) != 0;
}

}  // namespace kiln::util
