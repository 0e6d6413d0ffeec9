/*
 * Turns a Record into a flat run of length-prefixed fields and back. FormatRecord appends one
 * field after another through AppendField; ParseRecord steps an offset over the bytes with
 * NextField and sorts each field into the Record by its tag. Since a value is found by its length,
 * it may hold newlines or text that looks like a header. Malformed bytes throw with the offset at
 * which the faulty field starts.
 */
#include "tests/support/record.h"

#include <charconv>
#include <stdexcept>

#include "tests/support/file_bytes.h"
#include "tests/support/utf8.h"

namespace kiln::test {
namespace {

constexpr std::string_view kEnvPrefix = "env:";
constexpr std::string_view kUnsetPrefix = "unset:";

// The length counts bytes, not characters, and leaves out the closing newline: tag "cwd" with
// value "C:\" gives "cwd 3", a newline, the three bytes and a newline.
void AppendField(std::string_view tag, std::string_view value,
                 std::string* bytes) {
  *bytes += tag;
  *bytes += ' ';
  *bytes += std::to_string(value.size());
  *bytes += '\n';
  *bytes += value;
  *bytes += '\n';
}

[[noreturn]] void Malformed(size_t offset, const std::string& fault) {
  throw std::runtime_error("malformed record at byte " +
                           std::to_string(offset) + ": " + fault);
}

// Both views point into the bytes given to NextField, so they hold only while that buffer lives.
struct Field {
  std::string_view tag;
  std::string_view value;
};

// The field that starts at `*offset`; `*offset` moves past it.
Field NextField(std::string_view bytes, size_t* offset) {
  const size_t start = *offset;
  const size_t header_end = bytes.find('\n', start);
  if (header_end == std::string_view::npos) Malformed(start, "no header line");
  const std::string_view header = bytes.substr(start, header_end - start);
  // Splitting at the last blank lets the tag hold blanks itself, as a variable name after "env:"
  // may.
  const size_t blank = header.rfind(' ');
  if (blank == std::string_view::npos) Malformed(start, "no length");
  const std::string_view digits = header.substr(blank + 1);
  size_t length = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), length);
  // from_chars stops at the first non-digit without an error, so the end check is what rejects a
  // length such as "12x".
  if (digits.empty() || error != std::errc() ||
      end != digits.data() + digits.size()) {
    Malformed(start, "bad length");
  }
  const size_t value_start = header_end + 1;
  // Comparing with the bytes left, not adding to value_start, keeps a huge length from
  // overflowing. Equality fails too, since the closing newline needs one more byte: "cwd 3" with
  // "C:\" has 4 left.
  if (length >= bytes.size() - value_start ||
      bytes[value_start + length] != '\n') {
    Malformed(start, "value does not end where its length says");
  }
  *offset = value_start + length + 1;
  return {header.substr(0, blank), bytes.substr(value_start, length)};
}

}  // namespace

std::string FormatRecord(const Record& record) {
  std::string bytes;
  AppendField("command_line", ToUtf8(record.command_line), &bytes);
  for (const std::wstring& arg : record.crt_argv) {
    AppendField("crt_arg", ToUtf8(arg), &bytes);
  }
  for (const std::wstring& arg : record.shell_argv) {
    AppendField("shell_arg", ToUtf8(arg), &bytes);
  }
  AppendField("cwd", ToUtf8(record.cwd), &bytes);
  for (const auto& [name, value] : record.env) {
    if (value.has_value()) {
      AppendField(std::string(kEnvPrefix) + ToUtf8(name), ToUtf8(*value),
                  &bytes);
    } else {
      AppendField(std::string(kUnsetPrefix) + ToUtf8(name), "", &bytes);
    }
  }
  for (const std::string& contents : record.argfiles) {
    AppendField("argfile", contents, &bytes);
  }
  return bytes;
}

// Accepts fields in any order and requires none: empty input gives a default Record. A repeated
// command_line, cwd or variable replaces the earlier one, while the list fields grow.
Record ParseRecord(std::string_view bytes) {
  Record record;
  size_t offset = 0;
  while (offset < bytes.size()) {
    const size_t start = offset;
    const auto [tag, value] = NextField(bytes, &offset);
    if (tag == "command_line") {
      record.command_line = FromUtf8(value);
    } else if (tag == "crt_arg") {
      record.crt_argv.push_back(FromUtf8(value));
    } else if (tag == "shell_arg") {
      record.shell_argv.push_back(FromUtf8(value));
    } else if (tag == "cwd") {
      record.cwd = FromUtf8(value);
    } else if (tag == "argfile") {
      record.argfiles.emplace_back(value);
    } else if (tag.starts_with(kEnvPrefix)) {
      record.env[FromUtf8(tag.substr(kEnvPrefix.size()))] = FromUtf8(value);
    } else if (tag.starts_with(kUnsetPrefix) && value.empty()) {
      record.env[FromUtf8(tag.substr(kUnsetPrefix.size()))] = std::nullopt;
    } else {
      // An "unset:" field with a nonempty value ends up here too.
      Malformed(start, "unknown field " + std::string(tag));
    }
  }
  return record;
}

Record ReadRecord(const std::wstring& path) {
  const std::optional<std::string> bytes = ReadFileBytes(path);
  if (!bytes.has_value()) {
    throw std::runtime_error("no record at " + ToUtf8(path) +
                             ": the recorder did not run or could not write");
  }
  return ParseRecord(*bytes);
}

}  // namespace kiln::test
