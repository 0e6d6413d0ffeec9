// The launcher's diagnostics trace. With KILN_LAUNCHER_DEBUG set to anything
// but a word for off (core::TraceSwitchIsOn), a launch tells on standard error how it found its launch data,
// runfiles, interpreter and command: one line per step, in the order of the
// steps, each beginning with "LAUNCHER DEBUG: ". The trace only reports: the
// launch, its exit code and its standard output are the same without it.
//
//   util::Trace("runfile % ($): MANIFEST line #, %", path,
//               "workspace first", line, real_path);
#ifndef KILN_UTIL_TRACE_H_
#define KILN_UTIL_TRACE_H_

#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>

namespace kiln::util {

// Reads KILN_LAUNCHER_DEBUG (unset is off) and, when the trace is on,
// starts its clock. Called as a launch begins; until then the
// trace is off.
void StartTrace();

// For a caller that works out a value only to show it.
bool TraceOn();

// Milliseconds since StartTrace turned the trace on.
int64_t TraceMilliseconds();

// When the trace is on, one line of core::TraceLineText; nothing otherwise.
// Called through Trace, which checks the values against the text.
void TraceLine(const char* text, ...);

// Fails the build when it is reached: a text's placeholders do not match the
// values given with it.
void TracePlaceholdersDoNotMatchTheValues();

// The placeholder of a value: "%" for wide text (std::wstring, const
// wchar_t*), "$" for a narrow constant, "#" for an integer.
template <typename Value>
consteval char TracePlaceholder() {
  using Plain = std::decay_t<Value>;
  if constexpr (std::is_integral_v<Plain>) return '#';
  if constexpr (std::is_convertible_v<Plain, const char*>) return '$';
  return '%';
}

// A trace line's constant text, checked against its values' types as the
// call is compiled. Made from the text implicitly, so that a call reads
// Trace("...", values).
template <typename... Values>
class TraceText {
 public:
  consteval TraceText(const char* text) : text_(text) {
    constexpr char kPlaceholders[] = {TracePlaceholder<Values>()..., '\0'};
    size_t next = 0;
    for (const char* c = text; *c != '\0'; ++c) {
      if ((*c == '%' || *c == '$' || *c == '#') &&
          kPlaceholders[next++] != *c) {
        TracePlaceholdersDoNotMatchTheValues();
      }
    }
    if (kPlaceholders[next] != '\0') TracePlaceholdersDoNotMatchTheValues();
  }
  const char* text() const { return text_; }

 private:
  const char* text_;
};

inline const wchar_t* TraceArgument(const std::wstring& value) {
  return value.c_str();
}
inline const wchar_t* TraceArgument(const wchar_t* value) { return value; }
inline const char* TraceArgument(const char* value) { return value; }
inline int64_t TraceArgument(std::integral auto value) { return value; }

// One trace line: `text` with its "%", "$" and "#" replaced by `values` in
// order (core::TraceLineText).
template <typename... Values>
void Trace(TraceText<std::type_identity_t<Values>...> text,
           const Values&... values) {
  TraceLine(text.text(), TraceArgument(values)...);
}

}  // namespace kiln::util

#endif  // KILN_UTIL_TRACE_H_
