// What the tool writes: shown text on standard output, messages on standard
// error. Each message line starts with the tool's name and the kind of
// message, so that it can be told apart from what another tool writes beside
// it; a run whose output could not be written fails.
#ifndef KILN_MAKER_CONSOLE_H_
#define KILN_MAKER_CONSOLE_H_

#include <cstdio>
#include <string_view>

namespace kiln::maker {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

class Console {
 public:
  // `out` takes the shown text, `err` the messages: standard output and
  // standard error in the tool.
  Console(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void Out(std::string_view text) { Write(out_, text); }
  // "launcher-maker: error: `message`" and a line feed, and so on.
  void Error(std::string_view message) { Line("error: ", message); }
  void Warning(std::string_view message) { Line("warning: ", message); }
  void Note(std::string_view message) { Line("note: ", message); }

  // `exit_code`, or kExitFailure when anything written could not be: stdio
  // may fail only when it flushes, so a run's result waits for that. A
  // failure of the output is also said on the error stream.
  int Finish(int exit_code);

 private:
  void Write(std::FILE* stream, std::string_view text);
  void FlushOut();
  void NoteOutFailure();
  void Line(std::string_view kind, std::string_view message);

  std::FILE* out_;
  std::FILE* err_;
  bool out_failed_ = false;
  int out_failure_ = 0;           // errno of the first failed write to `out_`
  bool out_pipe_closed_ = false;  // it met a pipe that nobody reads
};

}  // namespace kiln::maker

#endif  // KILN_MAKER_CONSOLE_H_
