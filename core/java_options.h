// The Java launcher's own options and the text rules around them, with the
// environment values they take given rather than read. Options come ahead of
// the program's arguments, or anywhere among them when wrapped as
// "--wrapper_script_flag=<option>". No option takes the next argument as its
// value. A fault in them comes back as the message that ends the launcher.
#ifndef KILN_CORE_JAVA_OPTIONS_H_
#define KILN_CORE_JAVA_OPTIONS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiln::core {

// What the options set; each field keeps its initial value unless an option
// changes it.
struct JavaOptions {
  std::wstring jvm_debug_port;         // empty: no debug agent
  std::wstring main_advice;            // class started ahead of the main class
  std::wstring main_advice_classpath;  // ";"-separated runfiles paths
  std::vector<std::wstring> jvm_flags_cmdline;
  bool singlejar = false;
  bool print_javabin = false;
  // Longest class path passed on the command line; a negative value never
  // sends it to a file.
  int32_t classpath_limit = 7000;
};

// What the Java launcher takes from the environment; each field is empty
// when its variable is unset or empty.
struct JavaEnvironment {
  std::wstring default_debug_port;      // DEFAULT_JVM_DEBUG_PORT
  std::wstring default_debug_suspend;   // DEFAULT_JVM_DEBUG_SUSPEND
  std::wstring persistent_test_runner;  // PERSISTENT_TEST_RUNNER
  std::wstring jvm_flags;               // JVM_FLAGS
  // TEST_TMPDIR, when it names an existing folder.
  std::wstring temporary_directory;
};

// Whether `argument` begins with `prefix` (exact, case-sensitive). On a match
// `value` receives the rest, without one pair of enclosing double quotes when
// the rest both begins and ends with one; otherwise `value` is left alone.
bool MatchOptionPrefix(std::wstring_view argument, std::wstring_view prefix,
                       std::wstring* value);

// The pieces of `text` cut at every `separator`: an empty text gives none, a
// separator at the end gives no empty last piece, two in a row give an empty
// piece between them.
std::vector<std::wstring> SplitAtSeparator(std::wstring_view text,
                                           wchar_t separator);

// A refused option. Its message is `format` with `subject` for the one "%ls"
// in it, kept apart so that a caller prints it with its own printf family.
// The format is a wide printf format written in ASCII (the launcher's
// messages are), widened as it is printed.
struct JavaOptionError {
  const char* format = nullptr;
  std::wstring subject;
};

// How ParseJavaOption took an argument.
enum class JavaOptionMatch {
  kNoOption,  // not one of the options; nothing changed
  kApplied,
  kRefused,  // an option whose value is refused; the error says why
};

// Applies `argument` to `options` when it is one of the options. "--debug"
// takes the environment's default port, else 5005. A "--classpath_limit="
// value without digits or outside the signed 32-bit range is refused, with
// `error` set.
JavaOptionMatch ParseJavaOption(std::wstring_view argument,
                                const JavaEnvironment& environment,
                                JavaOptions* options, JavaOptionError* error);

// The arguments that belong to the Java program, into `program_arguments`:
// `arguments` without element 0 (the invocation name), without the leading
// options and without every "--wrapper_script_flag=" argument, all applied
// to `options`. false with `error` set when an option's value is refused or
// a wrapped value is no option ("invalid wrapper argument '%ls'").
bool ExtractProgramArguments(const std::vector<std::wstring>& arguments,
                             const JavaEnvironment& environment,
                             JavaOptions* options,
                             std::vector<std::wstring>* program_arguments,
                             JavaOptionError* error);

// The JVM flags, in this order: the debug agent when `options` name a port
// (suspend=y unless the environment says otherwise, quiet=y when
// PERSISTENT_TEST_RUNNER is exactly "true"), JVM_FLAGS split at blanks, the
// launch data's `launch_data_flags` split at tabs, the temporary-directory
// property, and the flags of the options.
std::vector<std::wstring> AssembleJvmFlags(const JavaOptions& options,
                                           const JavaEnvironment& environment,
                                           std::wstring_view launch_data_flags);

// `count` characters of [A-Za-z0-9], each chosen by 32-bit values from
// `draw()`. Values from the incomplete last round of 62 are drawn again, so
// that every character is equally likely when the values are.
template <typename Draw>
std::wstring AlnumStringFrom(size_t count, Draw draw) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr uint64_t kSize = sizeof kAlphabet - 1;
  // The largest multiple of 62 that 32 bits hold: values at or above it would
  // favour the first characters.
  constexpr uint64_t kAccepted = (uint64_t{1} << 32) / kSize * kSize;
  std::wstring text;
  text.reserve(count);
  while (text.size() < count) {
    const uint32_t value = draw();
    if (value < kAccepted) {
      text.push_back(static_cast<wchar_t>(kAlphabet[value % kSize]));
    }
  }
  return text;
}

}  // namespace kiln::core

#endif  // KILN_CORE_JAVA_OPTIONS_H_
