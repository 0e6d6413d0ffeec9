// Test-only, Linux: a library for LD_PRELOAD that records, in order, the
// calls of a program that make a file's bytes durable and that put a file
// under its name: fsync, fdatasync and rename. Each call is one line
// appended to the file that KILN_FILE_CALL_LOG names, "fsync PATH" or
// "rename FROM TO", before the call itself goes to the C library.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

template <typename Function>
Function* Next(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

void Record(const std::string& line) {
  const char* log = std::getenv("KILN_FILE_CALL_LOG");
  if (log == nullptr) return;
  const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  if (write(fd, text.data(), text.size()) < 0) {
    // Nothing to tell: the test reads a line that is missing.
  }
  close(fd);
}

// The file an open descriptor stands for.
std::string PathOf(int fd) {
  char path[4096];
  const ssize_t size = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(),
                                path, sizeof path);
  return size < 0 ? "?" : std::string(path, static_cast<size_t>(size));
}

}  // namespace

extern "C" int fsync(int fd) {
  Record("fsync " + PathOf(fd));
  return Next<int(int)>("fsync")(fd);
}

extern "C" int fdatasync(int fd) {
  Record("fdatasync " + PathOf(fd));
  return Next<int(int)>("fdatasync")(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  Record(std::string("rename ") + from + " " + to);
  return Next<int(const char*, const char*)>("rename")(from, to);
}
