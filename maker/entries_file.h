// An entries file: UTF-8 text, one "key=value" entry a line. A line ends
// with a line feed, with a carriage return and a line feed, or with the
// file; a UTF-8 byte order mark in front is not part of the first entry.
// Lines that begin with "#" (no key does) and blank lines are comments.
#ifndef KILN_MAKER_ENTRIES_FILE_H_
#define KILN_MAKER_ENTRIES_FILE_H_

#include <string>
#include <string_view>
#include <vector>

#include "maker/launch_data_check.h"

namespace kiln::maker {

// Appends the entry lines of the file `name`, whose content is `bytes`, to
// `entries`, each with its origin "NAME:LINE". Returns the whole message
// when the file is not UTF-8 text but UTF-16 (then nothing is appended),
// else an empty text.
std::string AppendFileEntries(const std::string& name, std::string_view bytes,
                              std::vector<GivenEntry>* entries);

}  // namespace kiln::maker

#endif  // KILN_MAKER_ENTRIES_FILE_H_
