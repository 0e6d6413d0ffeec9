// The test process's current directory: read it, or change it for a scope.
#ifndef KILN_TESTS_SUPPORT_CURRENT_DIRECTORY_H_
#define KILN_TESTS_SUPPORT_CURRENT_DIRECTORY_H_

#include <string>

namespace kiln::test {

// The current directory as the system reports it.
std::wstring CurrentDirectory();

// Makes `path` the current directory for the scope; `ok()` says whether the
// system accepted it.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::wstring& path);
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;
  ~ScopedCurrentDirectory();

  bool ok() const { return ok_; }

 private:
  std::wstring previous_;
  bool ok_;
};

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_CURRENT_DIRECTORY_H_
