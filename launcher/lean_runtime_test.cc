// What lean_runtime.cc keeps out of the built launcher.exe: the C++
// runtime's terminate handling, which one reference to it pulls in with the
// exception machinery, winpthread and emulated thread-locals behind it
// (Clang refers to __cxa_pure_virtual strongly from every vtable with a pure
// function). The handlers' messages are the trace it leaves in the file.
#include <string>

#include "gtest/gtest.h"
#include "tests/support/file_bytes.h"
#include "tests/support/test_files.h"

namespace kiln::launcher {
namespace {

TEST(LeanRuntimeTest, LauncherCarriesNoTerminateHandling) {
  const std::string launcher = test::ReadExistingFile(test::LauncherExe());
  for (const char* message :
       {"terminate called", "pure virtual method called"}) {
    EXPECT_EQ(launcher.find(message), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace kiln::launcher
