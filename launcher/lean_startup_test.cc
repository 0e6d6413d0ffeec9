// The start-up's unhandled-exception filter as lean_startup.cc leaves it:
// with no signal handlers, the runtime's filter passes each exception to the
// filter that was there before it, or on to the system. A filter that kept
// an exception would turn a crash of the launcher into a silent exit.
#include "gtest/gtest.h"
#include "util/win32.h"

extern "C" {
extern LPTOP_LEVEL_EXCEPTION_FILTER __mingw_oldexcpt_handler;
LONG WINAPI _gnu_exception_handler(EXCEPTION_POINTERS* exception);
}

namespace kiln::launcher {
namespace {

EXCEPTION_POINTERS* seen_by_previous_filter = nullptr;

LONG WINAPI PreviousFilterThatHandles(EXCEPTION_POINTERS* exception) {
  seen_by_previous_filter = exception;
  return EXCEPTION_EXECUTE_HANDLER;
}

// What the system hands a filter for an access violation.
struct AccessViolation {
  AccessViolation() { record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION; }
  EXCEPTION_RECORD record{};
  CONTEXT context{};
  EXCEPTION_POINTERS pointers{&record, &context};
};

// Puts a filter in the place of the one the start-up replaced, for one test.
class ScopedPreviousFilter {
 public:
  explicit ScopedPreviousFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter)
      : saved_(__mingw_oldexcpt_handler) {
    __mingw_oldexcpt_handler = filter;
  }
  ~ScopedPreviousFilter() { __mingw_oldexcpt_handler = saved_; }

 private:
  LPTOP_LEVEL_EXCEPTION_FILTER saved_;
};

TEST(LeanStartupTest, CrashGoesOnToTheSystemWithoutAPreviousFilter) {
  ScopedPreviousFilter none(nullptr);
  AccessViolation crash;
  EXPECT_EQ(_gnu_exception_handler(&crash.pointers), EXCEPTION_CONTINUE_SEARCH);
}

TEST(LeanStartupTest, CrashGoesToThePreviousFilterAndItsAnswerStands) {
  ScopedPreviousFilter previous(&PreviousFilterThatHandles);
  seen_by_previous_filter = nullptr;
  AccessViolation crash;
  EXPECT_EQ(_gnu_exception_handler(&crash.pointers), EXCEPTION_EXECUTE_HANDLER);
  EXPECT_EQ(seen_by_previous_filter, &crash.pointers);
}

}  // namespace
}  // namespace kiln::launcher
