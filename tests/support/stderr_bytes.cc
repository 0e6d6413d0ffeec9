#include "tests/support/stderr_bytes.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace kiln::test {

void RedirectStandardError(const std::wstring& path) {
  std::fflush(stderr);
  const int file = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC,
                          _S_IREAD | _S_IWRITE);
  if (file == -1) std::abort();
  // Setting a mode returns the one before: read it, then put it back on the
  // new standard error.
  const int mode = _setmode(_fileno(stderr), _O_BINARY);
  _dup2(file, _fileno(stderr));
  _setmode(_fileno(stderr), mode);
  _close(file);
}

}  // namespace kiln::test
