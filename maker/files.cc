#include "maker/files.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <random>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>

#include "util/win32.h"
// <windows.h> makes the name of the system's own ReplaceFile a macro.
#undef ReplaceFile
#else
#include <unistd.h>
#endif

namespace kiln::maker {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// The absolute form of a name as the system resolves it: against the current
// folder, with backslashes, without "." and ".." segments and without the
// trailing dots and blanks that the system drops. Empty when it cannot.
std::wstring FullPath(const std::wstring& name) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(
        name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    const bool fits = length < full.size();
    full.resize(length);  // without the terminator, or the room it needs
    if (fits) return full;
  }
}

// The name in its `\\?\` form, from its full path: no part of the system then
// trims, reinterprets or limits it to 260 characters, which the tool's
// long-path awareness alone does not lift where the system does not allow
// long paths.
fs::path PathFromUtf8(std::string_view name) {
  const fs::path given(std::u8string(name.begin(), name.end()));
  const std::wstring full = FullPath(given.native());
  if (full.empty()) return given;
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) {
    return full;
  }
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}
#else
fs::path PathFromUtf8(std::string_view name) {
  return fs::path(std::u8string(name.begin(), name.end()));
}
#endif

std::string SystemReason() { return std::strerror(errno); }

std::string Utf8Name(const fs::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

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

// The system's text for a code, in UTF-8, without its closing line break.
std::string SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD count = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer, count);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) {
    text.pop_back();
  }
  return Utf8Name(text);
}

// This program's own file, as it was started.
fs::path ThisProgramFile() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(),
                                            static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    name.resize(name.size() * 2);  // cut short: a longer name
  }
}

// A scanner or an indexer that has just opened the new file or the target
// makes the replacement fail for a moment: a sharing violation, a lock
// violation, or access denied while the target is held without delete
// sharing.
bool MayPass(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED;
}

// A read-only target and a folder are refused for good: no wait helps.
bool RefusedForGood(const fs::path& target) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
}

// Replaces `target` by `source`. What may pass is tried again after waits
// that double from 10 ms, about 2 s in all.
bool MoveOver(const fs::path& source, const fs::path& target,
              std::string* reason) {
  constexpr DWORD kAllWaits = 2000;  // milliseconds
  DWORD waited = 0;
  for (DWORD wait = 10;; wait *= 2) {
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
      return true;
    }
    const DWORD error = GetLastError();
    if (!MayPass(error) || waited == kAllWaits || RefusedForGood(target)) {
      *reason = SystemText(error) + " (error " + std::to_string(error) +
                (waited == 0 ? ")"
                             : ", still after " + std::to_string(waited) +
                                   " ms of retries)");
      return false;
    }
    wait = std::min(wait, kAllWaits - waited);
    Sleep(wait);
    waited += wait;
  }
}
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

fs::path ThisProgramFile() {
  std::error_code failure;
  return fs::read_symlink("/proc/self/exe", failure);
}

// Replaces `target` by `source` in one step.
bool MoveOver(const fs::path& source, const fs::path& target,
              std::string* reason) {
  std::error_code failure;
  fs::rename(source, target, failure);
  if (failure) *reason = failure.message();
  return !failure;
}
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

bool ReadStandardInput(std::string* bytes, std::string* error) {
#ifdef _WIN32
  _setmode(0, _O_BINARY);
#endif
  if (ReadAll(0, bytes)) return true;
  *error = SystemReason();
  return false;
}

void SetStandardOutputToBinary() {
#ifdef _WIN32
  _setmode(1, _O_BINARY);
#endif
}

std::string WhatIsNotARegularFile(const std::string& name) {
  std::error_code failure;
  switch (fs::status(PathFromUtf8(name), failure).type()) {
    case fs::file_type::not_found:
    case fs::file_type::regular:
      return {};
    case fs::file_type::directory:
      return "a folder";
    case fs::file_type::block:
    case fs::file_type::character:
      return "a device";
    case fs::file_type::fifo:
      return "a pipe";
    case fs::file_type::socket:
      return "a socket";
    default:
      break;
  }
  // A link that leads nowhere is replaced like any link.
  if (fs::is_symlink(fs::symlink_status(PathFromUtf8(name), failure))) {
    return {};
  }
  return "not a regular file";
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
  std::string reason;
  if (!written) {
    *error = "cannot write " + name + suffix + ": " + SystemReason();
  } else if (!MoveOver(temporary, PathFromUtf8(name), &reason)) {
    *error = "cannot rename " + name + suffix + " to it: " + reason;
  } else {
    return true;
  }
  file.CloseNow();
  std::error_code failure;
  fs::remove(temporary, failure);
  return false;
}

std::string FileBesideThisProgram(std::string_view file_name) {
  const fs::path program = ThisProgramFile();
  if (program.empty()) return {};
  try {
    return Utf8Name(
        program.parent_path() /
        fs::path(std::u8string(file_name.begin(), file_name.end())));
  } catch (const std::exception&) {
    return {};  // a folder whose name is no valid UTF-16
  }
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
