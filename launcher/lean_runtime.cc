// The launcher is built without exceptions, so the C++ runtime's throwing
// helpers (reached only when memory runs out or a container limit is broken)
// and its allocation operators are replaced by an immediate end of the
// process. This keeps every launcher copy small. Linked into launcher.exe
// only.
#include <cstddef>
#include <cstdlib>

namespace std {
void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_out_of_range(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
void __throw_invalid_argument(const char*) { std::abort(); }
}  // namespace std

// The runtime's own allocation operators throw std::bad_alloc, and with it
// link the whole exception machinery (personality routine, emergency pool,
// unwinder, the terminate handler and its symbol demangler) and, through the
// pool's lock and emulated thread-local storage, the pthread library: nearly
// a third of the file, for a launcher that throws nothing and starts no
// thread. A failed allocation ends the process here as it would have through
// an uncaught exception.
namespace {
void* AllocateOrAbort(std::size_t size) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) std::abort();
  return memory;
}
}  // namespace

void* operator new(std::size_t size) { return AllocateOrAbort(size); }
void* operator new[](std::size_t size) { return AllocateOrAbort(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}

// A class with a pure virtual function has it in its vtable as a call to the
// runtime's __cxa_pure_virtual, which writes a line and calls std::terminate:
// the same exception machinery again. GCC refers to it weakly, Clang
// strongly, so only this definition keeps it out for both. Nothing calls a
// pure virtual function outside a broken build; should it happen, the
// process ends as through std::terminate.
extern "C" [[noreturn]] void __cxa_pure_virtual() { std::abort(); }
