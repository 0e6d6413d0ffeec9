// launcher.exe's own start-up, in place of mingw-w64's (the launcher links
// with -nostartfiles). What the runtime's start-up does beyond this is for
// features the launcher has none of: static constructors and C initialisers,
// thread-local storage and its callbacks, pseudo-relocations (the link
// refuses to need them: code reaching a DLL's data without an import
// declaration fails to link, not to start), signal()
// handlers behind an unhandled-exception filter, math error hooks, the x87
// control word, a managed-code exit. None of them may appear in the link:
// the test launcher_size (cmake/launcher_size_check.cmake) reads
// launcher.exe's link map and fails when one of the runtime's start-up files
// is linked again, or when a static constructor, an initialiser table or a
// TLS template appears, which nothing here would run.
#include <cstdlib>

extern "C" {

// The C runtime's own: argument splitting as every mingw-w64 program has it
// (no wildcard expansion), and its kind of program, which decides where its
// own error texts go (the console for a console program).
struct StartupInfo {
  int new_mode;
};
int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment,
                   int expand_wildcards, StartupInfo* startup_info);
void __set_app_type(int type);
[[noreturn]] void _amsg_exit(int error);
int wmain(int argc, wchar_t** argv);

// GCC calls __main at the start of wmain to run the static constructors of
// targets without an .init section. The launcher has none (checked as above).
void __main() {}

// Called by the entry point once the stack guard is seeded
// (hardening/stack_guard.cc).
int mainCRTStartup() {
  constexpr int kConsoleProgram = 1;
  __set_app_type(kConsoleProgram);
  int argc = 0;
  wchar_t** argv = nullptr;
  wchar_t** environment = nullptr;
  StartupInfo startup_info = {0};
  if (__wgetmainargs(&argc, &argv, &environment, 0, &startup_info) < 0) {
    constexpr int kNoRoomForArguments = 8;  // the runtime's "R6008"
    _amsg_exit(kNoRoomForArguments);
  }
  // exit, not a return to the system: the C runtime flushes its streams
  // and runs what was registered with atexit.
  std::exit(wmain(argc, argv));
}

}  // extern "C"
