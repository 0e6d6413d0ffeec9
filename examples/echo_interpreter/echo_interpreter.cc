// Stands in for python.exe in the demonstration: shows what a launcher copy
// started it with, then exits with 3 so that the copy's exit code shows
// where it came from.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

int wmain(int argc, wchar_t** argv) {
  std::printf("echo_interpreter started with %d arguments:\n", argc - 1);
  for (int i = 1; i < argc; ++i) std::printf("  [%d] %ls\n", i, argv[i]);
  for (const wchar_t* name : {L"RUNFILES_MANIFEST_ONLY",
                              L"RUNFILES_MANIFEST_FILE", L"RUNFILES_DIR"}) {
    const wchar_t* value = _wgetenv(name);
    std::printf("  %ls=%ls\n", name, value ? value : L"(unset)");
  }
  return 3;
}
