// The Java launcher's options. No input crashes or hangs them, and every
// refusal carries a message: a constant format with exactly one "%ls", and
// a subject that is the refused argument or value. The program's arguments
// are the arguments in their order, without wrapped ones, from the first
// that is no option on; a --classpath_limit= value is read as a simple
// decimal reader reads it; the separated lists cut exactly at their
// separators; the JVM flags keep their order.
//
// Input, cut at NUL bytes (fuzz_input.h): the environment (its five values
// cut at 0x01 bytes), the launch data's jvm_flags, then the arguments from
// the invocation name on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "core/java_options.h"
#include "fuzz/check.h"
#include "fuzz/fuzz_input.h"

namespace kiln::fuzz {
namespace {

using core::JavaEnvironment;
using core::JavaOptionError;
using core::JavaOptionMatch;
using core::JavaOptions;

constexpr std::wstring_view kWrapper = L"--wrapper_script_flag=";
constexpr std::wstring_view kClasspathLimit = L"--classpath_limit=";

std::vector<std::wstring> Pieces(std::string_view bytes, char separator) {
  std::vector<std::wstring> pieces;
  for (;;) {
    const size_t end = bytes.find(separator);
    pieces.push_back(WideText(bytes.substr(0, end)));
    if (end == std::string_view::npos) return pieces;
    bytes.remove_prefix(end + 1);
  }
}

JavaEnvironment Environment(std::string_view bytes) {
  std::vector<std::wstring> values = Pieces(bytes, '\x01');
  values.resize(5);
  return JavaEnvironment{values[0], values[1], values[2], values[3], values[4]};
}

std::string ShownList(const std::vector<std::wstring>& list) {
  std::string text;
  for (const std::wstring& item : list) text += "\n  " + Shown(item);
  return text;
}

// The value after `prefix` without one pair of enclosing double quotes.
std::wstring ValueAfter(std::wstring_view argument, std::wstring_view prefix) {
  std::wstring_view value = argument.substr(prefix.size());
  if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') {
    value = value.substr(1, value.size() - 2);
  }
  return std::wstring(value);
}

// White space, one sign, at least one digit, and what follows ignored; a
// magnitude past 32 bits is out of range.
bool ReadLimit(std::wstring_view text, int32_t* limit) {
  size_t at = text.find_first_not_of(L" \t\n\v\f\r");
  if (at == std::wstring_view::npos) return false;
  const bool negative = text[at] == L'-';
  if (text[at] == L'-' || text[at] == L'+') ++at;
  const size_t digits_end = text.find_first_not_of(L"0123456789", at);
  const std::wstring_view digits = text.substr(at, digits_end - at);
  if (digits.empty()) return false;
  const std::wstring_view significant =
      digits.substr(std::min(digits.find_first_not_of(L'0'), digits.size()));
  if (significant.size() > 10) return false;
  int64_t value = 0;
  for (const wchar_t digit : significant) value = value * 10 + (digit - L'0');
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  *limit = static_cast<int32_t>(value);
  return true;
}

void CheckRefusal(const JavaOptionError& error,
                  const std::vector<std::wstring>& arguments) {
  KILN_FUZZ_CHECK(error.format != nullptr, ShownList(arguments));
  const std::string_view narrow = error.format;
  const std::wstring format(narrow.begin(), narrow.end());
  const size_t conversion = format.find(L'%');
  KILN_FUZZ_CHECK(
      conversion != std::wstring_view::npos &&
          format.substr(conversion, 3) == L"%ls" &&
          format.find(L'%', conversion + 1) == std::wstring_view::npos,
      Shown(format));
  bool named = false;
  for (const std::wstring& argument : arguments) {
    std::wstring_view option = argument;
    if (option.starts_with(kWrapper)) {
      named |= error.subject == argument;
      option.remove_prefix(kWrapper.size());
    }
    if (option.starts_with(kClasspathLimit)) {
      named |= error.subject == ValueAfter(option, kClasspathLimit);
    }
  }
  KILN_FUZZ_CHECK(named,
                  Shown(error.subject) + " refused in" + ShownList(arguments));
  // A caller's printf stops at a NUL in the subject, as the system would.
  const size_t shown = std::wcslen(error.subject.c_str());
  std::vector<wchar_t> message(format.size() + shown + 1);
  const int length = std::swprintf(message.data(), message.size(),
                                   format.c_str(), error.subject.c_str());
  KILN_FUZZ_CHECK(length == static_cast<int>(format.size() - 3 + shown),
                  Shown(format));
}

// The program's arguments: once the first is found, every later argument
// that is not wrapped follows it; before it there are only options.
void CheckProgramArguments(const std::vector<std::wstring>& arguments,
                           const std::vector<std::wstring>& program) {
  size_t next = 0;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    const bool wrapped = argument.starts_with(kWrapper);
    if (next < program.size() && argument == program[next]) {
      KILN_FUZZ_CHECK(!wrapped, ShownList(arguments));
      ++next;
      continue;
    }
    KILN_FUZZ_CHECK(wrapped || (next == 0 && argument.starts_with(L"--")),
                    "argument " + std::to_string(i) + " lost from" +
                        ShownList(arguments) + "\nprogram" +
                        ShownList(program));
  }
  KILN_FUZZ_CHECK(next == program.size(),
                  ShownList(arguments) + "\nprogram" + ShownList(program));
}

void CheckClasspathLimit(std::wstring_view argument,
                         const JavaEnvironment& environment) {
  if (argument.starts_with(kWrapper)) argument.remove_prefix(kWrapper.size());
  if (!argument.starts_with(kClasspathLimit)) return;
  JavaOptions options;
  JavaOptionError error;
  const JavaOptionMatch match =
      core::ParseJavaOption(argument, environment, &options, &error);
  int32_t limit = 0;
  const bool readable =
      ReadLimit(ValueAfter(argument, kClasspathLimit), &limit);
  KILN_FUZZ_CHECK(match == (readable ? JavaOptionMatch::kApplied
                                     : JavaOptionMatch::kRefused),
                  Shown(argument));
  if (readable) {
    KILN_FUZZ_CHECK(
        options.classpath_limit == limit,
        Shown(argument) + " gave " + std::to_string(options.classpath_limit));
  }
}

void CheckSplit(std::wstring_view text, wchar_t separator) {
  const std::vector<std::wstring> pieces =
      core::SplitAtSeparator(text, separator);
  std::wstring joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    KILN_FUZZ_CHECK(pieces[i].find(separator) == std::wstring::npos,
                    Shown(text));
    if (i > 0) joined += separator;
    joined += pieces[i];
  }
  if (text.ends_with(separator)) joined += separator;
  KILN_FUZZ_CHECK(joined == text,
                  Shown(text) + " split into" + ShownList(pieces));
}

void CheckJvmFlags(const JavaOptions& options,
                   const JavaEnvironment& environment,
                   std::wstring_view launch_data_flags) {
  const std::vector<std::wstring> flags =
      core::AssembleJvmFlags(options, environment, launch_data_flags);
  const std::vector<std::wstring>& last = options.jvm_flags_cmdline;
  const size_t expected =
      !options.jvm_debug_port.empty() +
      core::SplitAtSeparator(environment.jvm_flags, L' ').size() +
      core::SplitAtSeparator(launch_data_flags, L'\t').size() +
      !environment.temporary_directory.empty() + last.size();
  KILN_FUZZ_CHECK(flags.size() == expected, ShownList(flags));
  KILN_FUZZ_CHECK(
      std::equal(last.begin(), last.end(), flags.end() - last.size()),
      ShownList(flags));
  if (!options.jvm_debug_port.empty()) {
    KILN_FUZZ_CHECK(
        flags[0].starts_with(L"-agentlib:jdwp=") &&
            flags[0].find(options.jvm_debug_port) != std::wstring::npos,
        Shown(flags[0]));
  }
}

// Draws from the input, then from a counter: values that are all refused
// would draw for ever, which no random source does.
void CheckAlnum(std::string_view bytes) {
  uint32_t counter = 0;
  const auto draw = [&] {
    if (bytes.size() < 4) return counter++;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      value = value << 8 | static_cast<uint8_t>(bytes[i]);
    }
    bytes.remove_prefix(4);
    return value;
  };
  const size_t count = bytes.size() % 40;
  const std::wstring text = core::AlnumStringFrom(count, draw);
  KILN_FUZZ_CHECK(
      text.size() == count &&
          text.find_first_not_of(
              L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
              L"0123456789") == std::wstring::npos,
      Shown(text));
}

}  // namespace
}  // namespace kiln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kiln::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> pieces = SplitAtNul(input);
  const JavaEnvironment environment = Environment(pieces[0]);
  const std::wstring launch_data_flags =
      pieces.size() > 1 ? WideText(pieces[1]) : L"";
  std::vector<std::wstring> arguments;
  for (size_t i = 2; i < pieces.size(); ++i) {
    arguments.push_back(WideText(pieces[i]));
  }
  JavaOptions options;
  std::vector<std::wstring> program = {L"stale"};
  JavaOptionError error;
  if (kiln::core::ExtractProgramArguments(arguments, environment, &options,
                                          &program, &error)) {
    CheckProgramArguments(arguments, program);
    CheckJvmFlags(options, environment, launch_data_flags);
  } else {
    CheckRefusal(error, arguments);
  }
  for (const std::wstring& argument : arguments) {
    CheckClasspathLimit(argument, environment);
  }
  CheckSplit(launch_data_flags, L'\t');
  CheckSplit(environment.jvm_flags, L' ');
  CheckAlnum(input);
  return 0;
}
