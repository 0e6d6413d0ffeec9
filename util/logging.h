// Log records: a level, the raising source location, an exit code and a text
// built from pieces. Completing a record prints it on standard error; a FATAL
// record then ends the process with its exit code.
#ifndef KILN_UTIL_LOGGING_H_
#define KILN_UTIL_LOGGING_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kiln::util {

enum LogLevel : int32_t {
  kLogInfo = 0,
  kLogUser = 1,
  kLogWarning = 2,
  kLogError = 3,
  kLogFatal = 4,
};

// The name of a level 0 to 4; a level below 0 is named like INFO, which it
// behaves like. Any higher level is a broken invariant: a FATAL
// "CHECK failed" record with exit code 37.
const char* LogLevelName(int32_t level);

class LogRecord {
 public:
  LogRecord(int32_t level, const char* source_file, int32_t line,
            int32_t exit_code);
  LogRecord(const LogRecord&) = delete;
  LogRecord& operator=(const LogRecord&) = delete;
  // Completes the record: prints it, and ends the process when it is FATAL.
  ~LogRecord();

  LogRecord& operator<<(std::string_view text);
  LogRecord& operator<<(uint32_t number);

 protected:
  // Prints the record's line (nothing for INFO); FATAL does not end here.
  void Print() const;
  int32_t exit_code() const { return exit_code_; }

 private:
  int32_t level_;
  // Where the record was raised: kept with it, never printed.
  [[maybe_unused]] const char* source_file_;
  [[maybe_unused]] int32_t line_;
  int32_t exit_code_;
  std::string text_;
};

// A FATAL record whose completion the compiler knows does not return, so
// that code after it needs no return value of its own.
class FatalLogRecord : public LogRecord {
 public:
  FatalLogRecord(const char* source_file, int32_t line, int32_t exit_code);
  [[noreturn]] ~FatalLogRecord();
};

// A record completed at the end of the statement:
//   KILN_LOG(kLogWarning, 0) << "text " << number;
#define KILN_LOG(level, exit_code) \
  ::kiln::util::LogRecord((level), __FILE__, __LINE__, (exit_code))

// Ends the process with a FATAL record: KILN_FATAL_LOG(36) << "text";
// Written as a statement; what follows it is never reached.
#define KILN_FATAL_LOG(exit_code) \
  ::kiln::util::FatalLogRecord(__FILE__, __LINE__, (exit_code))

}  // namespace kiln::util

#endif  // KILN_UTIL_LOGGING_H_
