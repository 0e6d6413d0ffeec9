#include "tests/support/scoped_temp_dir.h"

#include <atomic>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/file_bytes.h"

#ifdef _WIN32
#include "tests/support/scoped_environment_variable.h"
#include "util/win32.h"
#else
#include <unistd.h>
#endif

namespace kiln::test {
namespace {

namespace fs = std::filesystem;

// The name of the variable for the next kSameFolder folder of the running
// test: the parent and its death test's child count alike.
std::string NextVariable() {
  static const ::testing::TestInfo* test = nullptr;
  static int index = 0;
  const ::testing::TestInfo* current =
      ::testing::UnitTest::GetInstance()->current_test_info();
  if (current != test) {
    test = current;
    index = 0;
  }
  return "KILN_TEST_TEMP_DIR_" + std::to_string(++index);
}

#ifdef _WIN32
// Every call below takes the long-path form, so folders deeper than 260
// characters can be made and removed.
std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(Long(path + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        DeleteFileW(Long(child).c_str());
      }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  RemoveDirectoryW(Long(path).c_str());
}

fs::path TempFolder() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0) throw std::runtime_error("GetTempPathW failed");
  return fs::path(std::wstring(temp, length - 1));  // without its backslash
}

unsigned ProcessId() { return GetCurrentProcessId(); }

// false when the folder exists already.
bool CreateFresh(const fs::path& path) {
  if (MakeFolder(path.wstring())) return true;
  if (GetLastError() == ERROR_ALREADY_EXISTS) return false;
  throw std::runtime_error("cannot create " + Utf8Name(path));
}

// What cannot be removed (a file still open in a child that outlived its
// test) stays behind; that must not end the test program.
void Remove(const fs::path& path) { RemoveTree(path.wstring()); }

std::optional<fs::path> FolderInVariable(const std::string& variable) {
  const std::optional<std::wstring> value =
      EnvironmentValue(std::wstring(variable.begin(), variable.end()));
  if (!value) return std::nullopt;
  return fs::path(*value);
}

void SetFolderVariable(const std::string& variable, const fs::path* path) {
  SetEnvironmentValue(
      std::wstring(variable.begin(), variable.end()),
      path == nullptr ? std::nullopt : std::optional(path->wstring()));
}
#else
fs::path TempFolder() { return fs::temp_directory_path(); }

unsigned ProcessId() { return static_cast<unsigned>(getpid()); }

bool CreateFresh(const fs::path& path) { return fs::create_directory(path); }

void Remove(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

std::optional<fs::path> FolderInVariable(const std::string& variable) {
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr) return std::nullopt;
  return fs::path(value);
}

void SetFolderVariable(const std::string& variable, const fs::path* path) {
  if (path == nullptr) {
    unsetenv(variable.c_str());
  } else {
    setenv(variable.c_str(), path->c_str(), 1);
  }
}
#endif

// A death test's child ends with exit() in the middle of its test, before
// the test's own objects go: the folders it made for itself are removed with
// its static objects instead, after it leaves the one that may be its
// current directory (Windows keeps a current directory from being removed).
class DeathTestChildFolders {
 public:
  void Add(const fs::path& path) { paths_.push_back(path); }
  ~DeathTestChildFolders() {
    if (paths_.empty()) return;
    std::error_code ignored;
    fs::current_path(TempFolder(), ignored);
    for (const fs::path& path : paths_) Remove(path);
  }

 private:
  std::vector<fs::path> paths_;
};

DeathTestChildFolders& ChildFolders() {
  static DeathTestChildFolders folders;
  return folders;
}

}  // namespace

ScopedTempDir::ScopedTempDir(InDeathTest in_death_test) {
  if (in_death_test == InDeathTest::kSameFolder) {
    variable_ = NextVariable();
    if (::testing::internal::InDeathTestChild()) {
      if (const std::optional<fs::path> parents = FolderInVariable(variable_)) {
        path_ = *parents;
        owned_ = false;
        return;
      }
    }
  }
  // Unique across the test programs that ctest runs side by side.
  static std::atomic<unsigned> counter{0};
  const fs::path base = TempFolder();
  // Wine maps file names through the Unix locale's character set: a run
  // under a locale that this machine has not generated (for its ANSI code
  // page only) can name files in ASCII alone, and says so.
  const std::u8string name = std::getenv("KILN_ASCII_TEMP_NAMES") != nullptr
                                 ? u8"kiln dir "
                                 : u8"kiln dir \u00e9 \u00fc ";
  const std::string number = std::to_string(ProcessId()) + "-";
  do {
    const std::string suffix = number + std::to_string(counter++);
    path_ = base / (name + std::u8string(suffix.begin(), suffix.end()));
  } while (!CreateFresh(path_));
  if (!variable_.empty()) SetFolderVariable(variable_, &path_);
  if (::testing::internal::InDeathTestChild()) ChildFolders().Add(path_);
}

ScopedTempDir::~ScopedTempDir() {
  if (!owned_) return;
  if (!variable_.empty()) SetFolderVariable(variable_, nullptr);
  Remove(path_);
}

fs::path ScopedTempDir::Join(const fs::path& name) const {
  return path_ / name;
}

#ifdef _WIN32
bool MakeFolder(const std::wstring& path) {
  return CreateDirectoryW(Long(path).c_str(), nullptr) != 0;
}
#endif

}  // namespace kiln::test
