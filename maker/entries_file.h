// An entries file: UTF-8 text, one "key=value" entry a line. A line ends
// with a line feed, with a carriage return and a line feed, or with the
// file; a UTF-8 byte order mark in front is not part of the first entry.
#ifndef KILN_MAKER_ENTRIES_FILE_H_
#define KILN_MAKER_ENTRIES_FILE_H_

#include <string>
#include <string_view>
#include <vector>

#include "maker/launch_data_check.h"

namespace kiln::maker {

// Appends the lines of the file `name`, whose content is `bytes`, to
// `entries`, each with its origin "NAME:LINE".
void AppendFileEntries(const std::string& name, std::string_view bytes,
                       std::vector<GivenEntry>* entries);

}  // namespace kiln::maker

#endif  // KILN_MAKER_ENTRIES_FILE_H_
