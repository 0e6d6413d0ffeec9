#include "util/binary_file.h"

#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/stderr_bytes.h"
#include "util/win32.h"

namespace kiln::util {
namespace {

using ::testing::ExitedWithCode;

// What the system raises when a page of a mapped file cannot be read in.
void RaiseInPageError(const void* address) {
  const ULONG_PTR arguments[] = {0, reinterpret_cast<ULONG_PTR>(address),
                                 static_cast<ULONG_PTR>(0xC000009D)};
  RaiseException(EXCEPTION_IN_PAGE_ERROR, 0, 3, arguments);
}

// Registered after the views' handler: sees what that one passes on, and
// lets the raising code go on.
int g_passed_on = 0;
LONG CALLBACK CountPassedOn(EXCEPTION_POINTERS* exception) {
  if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_IN_PAGE_ERROR) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  ++g_passed_on;
  return EXCEPTION_CONTINUE_EXECUTION;
}

// The file "0123456789", opened. The folder is the parent's in a death test:
// its child ends with the file still open and mapped, and could not remove a
// folder of its own.
class FileViewTest : public ::testing::Test {
 protected:
  static std::wstring Written(const test::ScopedTempDir& folder) {
    const std::wstring path = folder.Join(L"f.txt").wstring();
    test::WriteFileBytes(path, "0123456789");
    return path;
  }

  test::ScopedTempDir folder_{test::ScopedTempDir::InDeathTest::kSameFolder};
  const BinaryFile file_{Written(folder_)};
};

TEST_F(FileViewTest, MapsTheStartOfTheFile) {
  FileView view;
  ASSERT_TRUE(file_.Map(4, L"unused", &view));
  EXPECT_EQ(view.bytes(), "0123");
  FileView moved = std::move(view);
  EXPECT_EQ(moved.bytes(), "0123");
  EXPECT_EQ(view.bytes(), "");
}

TEST_F(FileViewTest, AFailedPageInOfAViewEndsTheLauncherWithItsMessage) {
  KILN_EXPECT_EXIT_BYTES(
      {
        FileView view;
        if (file_.Map(10, L"Couldn't read \u00e9.txt", &view)) {
          RaiseInPageError(view.bytes().data() + 9);
        }
      },
      ExitedWithCode(1), "LAUNCHER ERROR: Couldn't read \xC3\xA9.txt\r\n");
}

// Faults elsewhere, and in a view already unmapped, are not the views'.
TEST_F(FileViewTest, FaultsOutsideTheViewsArePassedOn) {
  FileView view;
  ASSERT_TRUE(file_.Map(10, L"message", &view));
  void* const counter = AddVectoredExceptionHandler(0, CountPassedOn);
  ASSERT_NE(counter, nullptr);
  g_passed_on = 0;
  const char* const begin = view.bytes().data();
  RaiseInPageError(begin + 10);
  RaiseInPageError(begin - 1);
  view = FileView();
  RaiseInPageError(begin);
  RemoveVectoredExceptionHandler(counter);
  EXPECT_EQ(g_passed_on, 3);
}

}  // namespace
}  // namespace kiln::util
