#include "core/console_events.h"

namespace kiln::core {

ConsoleEventAnswer AnswerConsoleEvent(uint32_t event) {
  switch (event) {
    case kCtrlCEvent:
      return {"Ctrl+C", true, false, false};
    case kCtrlBreakEvent:
      return {"Ctrl+Break", true, false, false};
    case kCtrlCloseEvent:
      return {"close", true, true, true};
    case kCtrlLogoffEvent:
      return {"logoff", true, false, true};
    case kCtrlShutdownEvent:
      return {"shutdown", true, true, true};
    default:
      return {"unknown", false, false, false};
  }
}

}  // namespace kiln::core
