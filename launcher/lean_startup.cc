// Pieces of mingw-w64's start-up that the launcher reaches only through
// features it does not use, replaced by what they amount to here. Linked into
// launcher.exe and into the program that tests the start-up tables, so that
// both start the same way. Each definition keeps the runtime's object out of
// the link; should another part of that object ever be needed, the link fails
// on the duplicate definition instead of starting differently.
#include "util/win32.h"

// The runtime's unhandled-exception filter hands a crash to a handler set with
// signal(); the launcher sets none, and then the filter passes every
// exception on as this one does.
extern "C" {
LPTOP_LEVEL_EXCEPTION_FILTER __mingw_oldexcpt_handler = nullptr;
}
extern "C" LONG WINAPI _gnu_exception_handler(EXCEPTION_POINTERS* exception) {
  if (__mingw_oldexcpt_handler == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  return __mingw_oldexcpt_handler(exception);
}

// The runtime's TLS callback runs the per-thread destructors that winpthread
// and emulated thread-locals register, under a critical section it creates
// at start; the launcher links neither, so no destructor is ever registered.
// The TLS initialisers still run: they are called by the callback that
// refers to this one.
extern "C" BOOL WINAPI __mingw_TLScallback(HANDLE, DWORD, LPVOID) {
  return TRUE;
}

// The start-up hands math errors to _matherr only when a program asks for it
// (_MINGW_INSTALL_DEBUG_MATHERR); the launcher does not. Should it ever, its
// handler says that the error is not handled, and the C runtime goes on as
// it does without one.
struct _exception;
extern "C" int _matherr(_exception*) { return 0; }
extern "C" void __mingw_setusermatherr(int (*)(_exception*)) {}
