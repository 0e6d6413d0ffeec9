// What the launcher answers when the console sends it a control event while
// its child runs. The child shares the launcher's console, so it receives
// every event too: it decides what the event does, and the launcher, which
// stands in for it, goes on waiting for it and ends with its exit code.
//
// Ctrl+C and Ctrl+Break are handled by doing nothing. Close and shutdown end
// the launcher when its handler returns or its time is up; the child is bound
// to a job that ends it with the launcher, so that job lets it go first, and
// the handler waits for the child, so that where the system allows it the
// launcher still ends after its child and with its code. Logoff reaches only
// programs of services, which the system does not end: waiting is enough.
#ifndef KILN_CORE_CONSOLE_EVENTS_H_
#define KILN_CORE_CONSOLE_EVENTS_H_

#include <cstdint>

namespace kiln::core {

// The events' numbers, as the system passes them to a handler.
inline constexpr uint32_t kCtrlCEvent = 0;
inline constexpr uint32_t kCtrlBreakEvent = 1;
inline constexpr uint32_t kCtrlCloseEvent = 2;
inline constexpr uint32_t kCtrlLogoffEvent = 5;
inline constexpr uint32_t kCtrlShutdownEvent = 6;

struct ConsoleEventAnswer {
  const char* name;  // for the trace
  // Whether the launcher's handler takes the event; false passes it on to the
  // system's handler, which ends the launcher.
  bool handled;
  // Lift the job's end of the child with the launcher.
  bool release_child;
  // Return only once the child has ended.
  bool wait_for_child;
};

ConsoleEventAnswer AnswerConsoleEvent(uint32_t event);

}  // namespace kiln::core

#endif  // KILN_CORE_CONSOLE_EVENTS_H_
