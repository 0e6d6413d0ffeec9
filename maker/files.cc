#include "maker/files.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace kiln::maker {
namespace {

namespace fs = std::filesystem;

fs::path PathFromUtf8(std::string_view name) {
  return fs::path(std::u8string(name.begin(), name.end()));
}

std::string SystemReason() { return std::strerror(errno); }

// The C runtime's descriptor calls, which take wide names on Windows. Each
// returns -1 with errno set on failure.
#ifdef _WIN32
constexpr size_t kLargestTransfer = 1 << 30;
int OpenToRead(const fs::path& path) {
  return _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
int CreateNew(const fs::path& path) {
  return _wopen(path.c_str(),
                _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
}
long long ReadSome(int fd, char* data, size_t size) {
  return _read(fd, data,
               static_cast<unsigned>(std::min(size, kLargestTransfer)));
}
long long WriteSome(int fd, const char* data, size_t size) {
  return _write(fd, data,
                static_cast<unsigned>(std::min(size, kLargestTransfer)));
}
int Flush(int fd) { return _commit(fd); }
int Close(int fd) { return _close(fd); }
#else
int OpenToRead(const fs::path& path) {
  return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}
int CreateNew(const fs::path& path) {
  // Executable like any linker output, within the user's umask.
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0777);
}
long long ReadSome(int fd, char* data, size_t size) {
  return read(fd, data, size);
}
long long WriteSome(int fd, const char* data, size_t size) {
  return write(fd, data, size);
}
int Flush(int fd) { return fsync(fd); }
int Close(int fd) { return close(fd); }
#endif

// A file descriptor that is closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { CloseNow(); }

  bool is_open() const { return fd_ >= 0; }
  int get() const { return fd_; }

  // false with errno set when closing failed.
  bool CloseNow() {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    return Close(fd) == 0;
  }

 private:
  int fd_;
};

bool ReadAll(int fd, std::string* bytes) {
  char buffer[64 * 1024];
  for (;;) {
    const long long count = ReadSome(fd, buffer, sizeof buffer);
    if (count == 0) return true;
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes->append(buffer, static_cast<size_t>(count));
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const long long count = WriteSome(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(count));
  }
  return true;
}

// Creates a file that did not exist before: `name` followed by a random
// suffix, which it returns in `suffix`. -1 with errno set when it cannot.
int CreateTemporaryBeside(const std::string& name, std::string* suffix) {
  std::random_device device;
  std::mt19937 random(device());
  for (int attempt = 0; attempt < 100; ++attempt) {
    *suffix = ".tmp" + std::to_string(random() % 100000000);
    const int fd = CreateNew(PathFromUtf8(name + *suffix));
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool ReadWholeFile(const std::string& name, std::string* bytes,
                   std::string* error) {
  Descriptor file(OpenToRead(PathFromUtf8(name)));
  std::string read;
  if (!file.is_open() || !ReadAll(file.get(), &read)) {
    *error = SystemReason();
    return false;
  }
  *bytes = std::move(read);
  return true;
}

bool ReplaceFile(const std::string& name, std::string_view bytes,
                 std::string* error) {
  std::string suffix;
  Descriptor file(CreateTemporaryBeside(name, &suffix));
  if (!file.is_open()) {
    *error = "cannot create a new file beside it: " + SystemReason();
    return false;
  }
  const fs::path temporary = PathFromUtf8(name + suffix);
  // Flushed before the rename, so that after a crash the name never points
  // at content that has not reached the disk.
  const bool written =
      WriteAll(file.get(), bytes) && Flush(file.get()) == 0 && file.CloseNow();
  std::error_code failure;
  if (!written) {
    *error = "cannot write " + name + suffix + ": " + SystemReason();
  } else if (fs::rename(temporary, PathFromUtf8(name), failure); failure) {
    *error = "cannot rename " + name + suffix + " to it: " + failure.message();
  } else {
    return true;
  }
  file.CloseNow();
  fs::remove(temporary, failure);
  return false;
}

bool IsSameFile(const std::string& name, const std::string& other,
                std::string* error) {
  std::error_code failure;
  const bool same =
      fs::exists(PathFromUtf8(other), failure) &&
      fs::equivalent(PathFromUtf8(name), PathFromUtf8(other), failure);
  if (failure) *error = failure.message();
  return same && !failure;
}

}  // namespace kiln::maker
