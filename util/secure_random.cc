#include "util/secure_random.h"

// clang-format off
#include "util/win32.h"
#include <bcrypt.h>  // needs the Win32 types of util/win32.h
// clang-format on

namespace kiln::util {
namespace {

// Only Java launches draw random numbers, so bcrypt.dll is loaded on demand,
// from the system folder alone, rather than at every launcher start (which
// costs several milliseconds).
FARPROC LoadGenRandom() {
  const HMODULE bcrypt =
      LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return bcrypt ? GetProcAddress(bcrypt, "BCryptGenRandom") : nullptr;
}

}  // namespace

SecureRandomSource::SecureRandomSource()
    // GetProcAddress hands every function out under one generic type.
    : draw_(reinterpret_cast<DrawFunction>(
          reinterpret_cast<void (*)()>(LoadGenRandom()))) {}

bool SecureRandomSource::Draw(uint32_t* value, int32_t* status) const {
  *status = draw_(nullptr, reinterpret_cast<unsigned char*>(value),
                  sizeof *value, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  return *status == 0;
}

}  // namespace kiln::util
