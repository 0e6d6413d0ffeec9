// The launcher is built without exceptions, so the C++ runtime's throwing
// helpers (reached only when memory runs out or a container limit is broken)
// and its verbose terminate handler, which pulls in a symbol demangler, are
// replaced by an immediate end of the process. This keeps every launcher copy
// small. Linked into launcher.exe only.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace std {
void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_out_of_range(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
void __throw_invalid_argument(const char*) { std::abort(); }
}  // namespace std
