// How the tool shows bytes from launch data to a person: one line each, so
// that a value with line feeds, carriage returns or stray bytes can still be
// read and told apart from its neighbours.
#ifndef KILN_MAKER_DISPLAY_TEXT_H_
#define KILN_MAKER_DISPLAY_TEXT_H_

#include <string>
#include <string_view>

namespace kiln::maker {

// `text` between double quotes. Backslash and double quote get a backslash in
// front; line feed, carriage return and tab become \n, \r and \t; every other
// control byte and every byte that is not part of well-formed UTF-8 becomes
// \xHH. Well-formed non-ASCII characters are kept.
std::string QuotedText(std::string_view text);

// `text` unchanged when that reads unambiguously (empty, or well-formed UTF-8
// without control characters that does not start with a double quote and has
// no blank at either end); otherwise QuotedText(text). A shown text therefore
// starts with a double quote exactly when it was quoted.
std::string DisplayText(std::string_view text);

// QuotedText of at most the first 60 bytes of `text` (fewer, so as not to
// split a character), then "... (N bytes)" when that is not all of it: so a
// message about a huge entry stays one readable line.
std::string QuotedExcerpt(std::string_view text);

}  // namespace kiln::maker

#endif  // KILN_MAKER_DISPLAY_TEXT_H_
