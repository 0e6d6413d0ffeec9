// The recording program: stands in for java.exe, python.exe and bash.exe in
// process-level tests. It writes what it was started with to the file named
// by KILN_RECORD_FILE and exits with the code in KILN_RECORD_EXIT_CODE (0
// when unset). See tests/support/record.h for the record and its format.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/exit_code.h"
#include "tests/support/file_bytes.h"
#include "tests/support/record.h"
#include "tests/support/utf8.h"
#include "util/win32.h"

#include <shellapi.h>

namespace kiln::test {
namespace {

// Read from the environment block itself, because GetEnvironmentVariableW
// reports an empty value and a missing one alike.
std::optional<std::wstring> Variable(std::wstring_view name) {
  wchar_t* const block = GetEnvironmentStringsW();
  std::optional<std::wstring> value;
  for (const wchar_t* entry = block; *entry != L'\0';
       entry += wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    // Skip the first character: hidden per-drive entries such as "=C:=C:\"
    // start with "=".
    const size_t equals = text.find(L'=', 1);
    if (equals == name.size() &&
        CompareStringOrdinal(entry, static_cast<int>(equals), name.data(),
                             static_cast<int>(name.size()),
                             TRUE) == CSTR_EQUAL) {
      value = std::wstring(text.substr(equals + 1));
      break;
    }
  }
  FreeEnvironmentStringsW(block);
  return value;
}

std::vector<std::wstring> ShellArguments() {
  int count = 0;
  wchar_t** const argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> arguments(argv, argv + (argv ? count : 0));
  LocalFree(argv);
  return arguments;
}

std::wstring CurrentDirectory() {
  std::wstring directory(GetCurrentDirectoryW(0, nullptr), L'\0');
  directory.resize(GetCurrentDirectoryW(static_cast<DWORD>(directory.size()),
                                        directory.data()));
  return directory;
}

Record Observe(int argc, wchar_t** argv) {
  Record record;
  record.command_line = GetCommandLineW();
  record.crt_argv.assign(argv, argv + argc);
  record.shell_argv = ShellArguments();
  record.cwd = CurrentDirectory();
  for (const wchar_t* name : kRecordedVariables) {
    record.env[name] = Variable(name);
  }
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != L'@') continue;
    if (auto contents = ReadFileBytes(argv[i] + 1)) {
      record.argfiles.push_back(std::move(*contents));
    }
  }
  return record;
}

[[noreturn]] void Fail(const std::string& message) {
  fprintf(stderr, "recorder: %s\n", message.c_str());
  fflush(stderr);
  ExitProcess(kChildSetupFailure);
}

uint32_t Run(int argc, wchar_t** argv) {
  const std::optional<std::wstring> exit_text =
      Variable(kRecordExitCodeVariable);
  const std::optional<uint32_t> exit_code =
      exit_text ? ParseExitCode(*exit_text) : std::optional<uint32_t>(0);
  if (!exit_code) Fail("not an exit code: " + ToUtf8(*exit_text));
  const std::optional<std::wstring> record_file = Variable(kRecordFileVariable);
  if (!record_file) Fail("KILN_RECORD_FILE is not set");
  WriteFileBytes(*record_file, FormatRecord(Observe(argc, argv)));
  return *exit_code;
}

}  // namespace
}  // namespace kiln::test

int wmain(int argc, wchar_t** argv) {
  try {
    return static_cast<int>(kiln::test::Run(argc, argv));
  } catch (const std::exception& error) {
    kiln::test::Fail(error.what());
  }
}
