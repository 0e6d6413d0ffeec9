#include "core/console_events.h"

#include <cstdint>
#include <string>

#include "gtest/gtest.h"

namespace kiln::core {
namespace {

TEST(ConsoleEventsTest, EachEventIsTheChildsToAnswer) {
  struct Case {
    uint32_t event;
    const char* name;
    bool handled;
    bool release_child;
    bool wait_for_child;
  };
  const Case cases[] = {
      // The child gets the same event and decides; the launcher waits on.
      {kCtrlCEvent, "Ctrl+C", true, false, false},
      {kCtrlBreakEvent, "Ctrl+Break", true, false, false},
      // The system ends the launcher after these: the child is let go first.
      {kCtrlCloseEvent, "close", true, true, true},
      {kCtrlShutdownEvent, "shutdown", true, true, true},
      // A service's program is not ended at logoff.
      {kCtrlLogoffEvent, "logoff", true, false, true},
      // An event this launcher does not know is the system's to handle.
      {3, "unknown", false, false, false},
      {7, "unknown", false, false, false},
  };
  for (const Case& c : cases) {
    const ConsoleEventAnswer answer = AnswerConsoleEvent(c.event);
    EXPECT_EQ(std::string(answer.name), c.name) << c.event;
    EXPECT_EQ(answer.handled, c.handled) << c.event;
    EXPECT_EQ(answer.release_child, c.release_child) << c.event;
    EXPECT_EQ(answer.wait_for_child, c.wait_for_child) << c.event;
  }
}

}  // namespace
}  // namespace kiln::core
