#include "maker/console.h"

#include <cerrno>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <stdlib.h>  // _doserrno
#endif

namespace kiln::maker {
namespace {

// Whether the failed write met a pipe whose reader is gone. The Windows C
// runtime sets errno to EINVAL for that (ERROR_NO_DATA, 232) and keeps the
// system's code in _doserrno; ERROR_BROKEN_PIPE is 109.
bool MetClosedPipe() {
#ifdef _WIN32
  if (_doserrno == 232 || _doserrno == 109) return true;
#endif
  return errno == EPIPE;
}

}  // namespace

int Console::Finish(int exit_code) {
  FlushOut();
  // A reader that stopped reading (show | head -1) is no fault to report.
  if (out_failed_ && out_pipe_closed_) {
    exit_code = kExitFailure;
  } else if (out_failed_) {
    Error(std::string("cannot write to standard output: ") +
          std::strerror(out_failure_ != 0 ? out_failure_ : EIO));
    exit_code = kExitFailure;
  }
  if (std::fflush(err_) != 0 || std::ferror(err_)) {
    exit_code = kExitFailure;
  }
  return exit_code;
}

void Console::Write(std::FILE* stream, std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stream) == text.size()) return;
  if (stream == out_) NoteOutFailure();
}

void Console::FlushOut() {
  if (std::fflush(out_) != 0 || std::ferror(out_)) NoteOutFailure();
}

void Console::NoteOutFailure() {
  if (!out_failed_) {
    out_failure_ = errno;
    out_pipe_closed_ = MetClosedPipe();
  }
  out_failed_ = true;
}

void Console::Line(std::string_view kind, std::string_view message) {
  // Standard output first, so that shown entries precede what is said of
  // them when both streams go to one place.
  FlushOut();
  Write(err_, std::string("launcher-maker: ") + std::string(kind) +
                  std::string(message) + "\n");
}

}  // namespace kiln::maker
