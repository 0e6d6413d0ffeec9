// The checks that the tool makes before it writes a launcher copy: each entry
// must be one that the launcher can read back unchanged, and the entries
// together must hold every key that the launcher always reads for the chosen
// binary_type. A refused set is never written.
#ifndef KILN_MAKER_LAUNCH_DATA_CHECK_H_
#define KILN_MAKER_LAUNCH_DATA_CHECK_H_

#include <string>
#include <vector>

#include "maker/launch_data_block.h"

namespace kiln::maker {

// One "key=value" text as the user gave it, with where it came from
// ("argument 3", "entries.txt:2") for the messages.
struct GivenEntry {
  std::string text;
  std::string origin;
  // A line of an entries file, whose line end is never part of the value.
  bool from_file = false;
};

struct CheckedEntries {
  std::vector<Entry> entries;  // in the given order
  // Empty: the launcher reads `entries` and starts the program.
  std::vector<std::string> refusals;
  std::vector<std::string> warnings;  // worth telling, no reason to refuse
};

CheckedEntries CheckEntries(const std::vector<GivenEntry>& given);

}  // namespace kiln::maker

#endif  // KILN_MAKER_LAUNCH_DATA_CHECK_H_
