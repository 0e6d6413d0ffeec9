/*
 * Gathers a log line in memory and prints it when the record is destroyed, so the pieces streamed
 * with << reach standard error in one write at the end of the statement. Print picks by level what
 * appears. Both destructors print before they exit, since std::exit does not come back.
 */
#include "util/logging.h"

#include <cstdio>
#include <cstdlib>

#include "core/number_text.h"
#include "util/standard_streams.h"

namespace kiln::util {
namespace {

// Flushed at once: a FATAL record's line must be out before the process ends,
// and nothing else may come between the pieces of a line.
void WriteToStandardError(std::string_view line) {
  FILE* const stream = StandardStream(kStandardError);
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace

const char* LogLevelName(int32_t level) {
  static constexpr const char* kNames[] = {"INFO", "USER", "WARNING", "ERROR",
                                           "FATAL"};
  // The record raised here is FATAL, level 4, so printing it calls this function again with a
  // level in range and the nesting ends there.
  if (static_cast<int>(level) >= 5) {
    KILN_FATAL_LOG(37) << "CHECK failed: static_cast<int>(level) < 5: "
                       << "LogLevelName: level out of range, there are only 5 "
                          "levels.";
  }
  return kNames[level < 0 ? kLogInfo : level];
}

LogRecord::LogRecord(int32_t level, const char* source_file, int32_t line,
                     int32_t exit_code)
    : level_(level),
      source_file_(source_file),
      line_(line),
      exit_code_(exit_code) {}

LogRecord::~LogRecord() {
  Print();
  if (level_ == kLogFatal) std::exit(exit_code_);
}

LogRecord& LogRecord::operator<<(std::string_view text) {
  text_ += text;
  return *this;
}

LogRecord& LogRecord::operator<<(uint32_t number) {
  text_ += core::NumberText(number);
  return *this;
}

void LogRecord::Print() const {
  if (level_ <= kLogInfo) return;
  std::string line;
  // USER text goes out bare; "disk full" at level 2 becomes "WARNING: disk full".
  if (level_ >= kLogWarning) {
    line += LogLevelName(level_);
    line += ": ";
  }
  line += text_;
  line += '\n';
  WriteToStandardError(line);
}

FatalLogRecord::FatalLogRecord(const char* source_file, int32_t line,
                               int32_t exit_code)
    : LogRecord(kLogFatal, source_file, line, exit_code) {}

// Exits before the base destructor can run, which would print the same line a second time.
FatalLogRecord::~FatalLogRecord() {
  Print();
  std::exit(exit_code());
}

}  // namespace kiln::util
