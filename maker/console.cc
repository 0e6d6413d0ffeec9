#include "maker/console.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace kiln::maker {

int Console::Finish(int exit_code) {
  FlushOut();
  if (out_failed_) {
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
  if (!out_failed_) out_failure_ = errno;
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
