#include "tests/support/stderr_bytes.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "gtest/gtest.h"
#include "util/win32.h"

namespace kiln::test {

std::wstring StandardErrorPath(int line, int index) {
  const ::testing::TestInfo* test =
      ::testing::UnitTest::GetInstance()->current_test_info();
  std::string file = "kiln-stderr-";
  file += test->test_suite_name();
  file += '.';
  file += test->name();
  file += '-' + std::to_string(line) + '-' + std::to_string(index) + ".txt";
  // Parameterised and typed tests put "/" into their names.
  for (char& c : file) {
    if (c == '/') c = '_';
  }
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  return std::wstring(temp, length) + std::wstring(file.begin(), file.end());
}

int NextDeathTestIndex() {
  static const ::testing::TestInfo* test = nullptr;
  static int index = 0;
  const ::testing::TestInfo* current =
      ::testing::UnitTest::GetInstance()->current_test_info();
  if (current != test) {
    test = current;
    index = 0;
  }
  return ++index;
}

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

std::string TakeBytes(const std::wstring& path) {
  std::string bytes;
  if (FILE* file = _wfopen(path.c_str(), L"rb")) {
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
      bytes.append(chunk, n);
    }
    std::fclose(file);
  }
  _wremove(path.c_str());
  return bytes;
}

}  // namespace kiln::test
