// The JSON that `show --json` prints and `write --entries-json` reads: one
// object whose "entries" member lists the launch data's entries in their
// order, each {"key": ..., "value": ...}; a key or value that is not valid
// UTF-8 is given as "key_hex" or "value_hex" instead, its bytes as two
// lower-case hexadecimal digits each, so that every stored byte comes back.
#ifndef KILN_MAKER_JSON_TEXT_H_
#define KILN_MAKER_JSON_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include "maker/launch_data_block.h"

namespace kiln::maker {

// `text` as a JSON string, quotes included; bytes that are not UTF-8 become
// U+FFFD.
std::string JsonString(std::string_view text);

// One entry as a JSON object, on one line.
std::string JsonEntry(const Entry& entry);

// The entries of a JSON object of the form above; members other than
// "entries", and other members of an entry, are left aside. false with
// `error` saying what is wrong, and where.
bool ReadJsonEntries(std::string_view json, std::vector<Entry>* entries,
                     std::string* error);

}  // namespace kiln::maker

#endif  // KILN_MAKER_JSON_TEXT_H_
