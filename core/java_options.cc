#include "core/java_options.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/ascii.h"

namespace kiln::core {
namespace {

constexpr wchar_t kWrapperPrefix[] = L"--wrapper_script_flag=";
constexpr wchar_t kDefaultDebugPort[] = L"5005";
constexpr wchar_t kDefaultDebugSuspend[] = L"y";

bool IsWhiteSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool Refuse(const char* format, const std::wstring& subject,
            JavaOptionError* error) {
  error->format = format;
  error->subject = subject;
  return false;
}

// The decimal integer at the start of `text` after white space and one sign;
// what follows the digits is ignored ("120x" is 120). A limit nobody meant
// must not pass silently: no digits, or a value beyond 32 bits, is refused.
bool ParseClasspathLimit(const std::wstring& text, int32_t* limit,
                         JavaOptionError* error) {
  size_t at = 0;
  while (at < text.size() && IsWhiteSpace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) {
    negative = text[at] == L'-';
    ++at;
  }
  if (at == text.size() || !IsDigit(text[at])) {
    return Refuse("--classpath_limit= expects a decimal integer, got '%ls'",
                  text, error);
  }
  constexpr int64_t kMagnitudeLimit = int64_t{1} << 31;
  int64_t magnitude = 0;
  for (; at < text.size() && IsDigit(text[at]); ++at) {
    magnitude = magnitude * 10 + (text[at] - L'0');
    if (magnitude > kMagnitudeLimit) break;  // out of range; stop growing
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX || value < INT32_MIN) {
    return Refuse(
        "--classpath_limit= expects a value from -2147483648 to 2147483647, "
        "got '%ls'",
        text, error);
  }
  *limit = static_cast<int32_t>(value);
  return true;
}

// SplitAtSeparator's pieces, appended to `list`.
void AppendPieces(std::wstring_view text, wchar_t separator,
                  std::vector<std::wstring>* list) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find(separator, start);
    if (end == std::wstring_view::npos) {
      list->push_back(std::wstring(text.substr(start)));
      break;
    }
    list->push_back(std::wstring(text.substr(start, end - start)));
    start = end + 1;
  }
}

std::wstring DebugAgentFlag(const std::wstring& port,
                            const JavaEnvironment& environment) {
  const std::wstring& suspend = environment.default_debug_suspend;
  std::wstring flag;
  AppendAscii("-agentlib:jdwp=transport=dt_socket,server=y,suspend=", &flag);
  flag += suspend.empty() ? kDefaultDebugSuspend : suspend;
  AppendAscii(",address=", &flag);
  // A port alone listens on every interface on JDK 8 (on loopback only
  // since JDK 9): anyone who reaches it could run code in the program. An
  // address with a host is the user's choice, and passed as given.
  if (std::all_of(port.begin(), port.end(), IsDigit)) {
    AppendAscii("localhost:", &flag);
  }
  flag += port;
  if (environment.persistent_test_runner == L"true") {
    AppendAscii(",quiet=y", &flag);
  }
  return flag;
}

}  // namespace

bool MatchOptionPrefix(std::wstring_view argument, std::wstring_view prefix,
                       std::wstring* value) {
  if (!argument.starts_with(prefix)) return false;
  std::wstring_view rest = argument.substr(prefix.size());
  // The size test keeps a lone quote, which is front and back at once, from being taken as a pair.
  if (rest.size() >= 2 && rest.front() == L'"' && rest.back() == L'"') {
    rest = rest.substr(1, rest.size() - 2);
  }
  value->assign(rest);
  return true;
}

std::vector<std::wstring> SplitAtSeparator(std::wstring_view text,
                                           wchar_t separator) {
  std::vector<std::wstring> pieces;
  AppendPieces(text, separator, &pieces);
  return pieces;
}

JavaOptionMatch ParseJavaOption(std::wstring_view argument,
                                const JavaEnvironment& environment,
                                JavaOptions* options, JavaOptionError* error) {
  // Views of known length: no length to count at run time.
  using std::literals::string_view_literals::operator""sv;
  std::wstring value;
  if (argument == L"--debug"sv) {
    options->jvm_debug_port = environment.default_debug_port.empty()
                                  ? kDefaultDebugPort
                                  : environment.default_debug_port;
  } else if (MatchOptionPrefix(argument, L"--debug="sv, &value)) {
    options->jvm_debug_port = std::move(value);
  } else if (MatchOptionPrefix(argument, L"--main_advice="sv, &value)) {
    options->main_advice = std::move(value);
  } else if (MatchOptionPrefix(argument, L"--main_advice_classpath="sv,
                               &value)) {
    options->main_advice_classpath = std::move(value);
  } else if (MatchOptionPrefix(argument, L"--jvm_flag="sv, &value)) {
    options->jvm_flags_cmdline.push_back(std::move(value));
  } else if (MatchOptionPrefix(argument, L"--jvm_flags="sv, &value)) {
    AppendPieces(value, L' ', &options->jvm_flags_cmdline);
  } else if (argument == L"--singlejar"sv) {
    options->singlejar = true;
  } else if (argument == L"--print_javabin"sv) {
    options->print_javabin = true;
  } else if (MatchOptionPrefix(argument, L"--classpath_limit="sv, &value)) {
    if (!ParseClasspathLimit(value, &options->classpath_limit, error)) {
      return JavaOptionMatch::kRefused;
    }
  } else {
    return JavaOptionMatch::kNoOption;
  }
  return JavaOptionMatch::kApplied;
}

bool ExtractProgramArguments(const std::vector<std::wstring>& arguments,
                             const JavaEnvironment& environment,
                             JavaOptions* options,
                             std::vector<std::wstring>* program_arguments,
                             JavaOptionError* error) {
  program_arguments->clear();
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    std::wstring wrapped;
    const bool is_wrapped =
        MatchOptionPrefix(argument, kWrapperPrefix, &wrapped);
    // Options are recognised only until the program's first argument, unless
    // wrapped.
    JavaOptionMatch match = JavaOptionMatch::kNoOption;
    if (is_wrapped) {
      match = ParseJavaOption(wrapped, environment, options, error);
    } else if (program_arguments->empty()) {
      match = ParseJavaOption(argument, environment, options, error);
    }
    if (match == JavaOptionMatch::kRefused) return false;
    if (match == JavaOptionMatch::kApplied) continue;
    if (is_wrapped) {
      return Refuse("invalid wrapper argument '%ls'", argument, error);
    }
    program_arguments->push_back(argument);
  }
  return true;
}

std::vector<std::wstring> AssembleJvmFlags(
    const JavaOptions& options, const JavaEnvironment& environment,
    std::wstring_view launch_data_flags) {
  std::vector<std::wstring> flags;
  if (!options.jvm_debug_port.empty()) {
    flags.push_back(DebugAgentFlag(options.jvm_debug_port, environment));
  }
  AppendPieces(environment.jvm_flags, L' ', &flags);
  AppendPieces(launch_data_flags, L'\t', &flags);
  if (!environment.temporary_directory.empty()) {
    flags.push_back(L"-Djava.io.tmpdir=" + environment.temporary_directory);
  }
  for (const std::wstring& flag : options.jvm_flags_cmdline) {
    flags.push_back(flag);
  }
  return flags;
}

}  // namespace kiln::core
