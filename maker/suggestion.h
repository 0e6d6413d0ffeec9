// "Did you mean ...": the known name that a mistyped one is closest to.
#ifndef KILN_MAKER_SUGGESTION_H_
#define KILN_MAKER_SUGGESTION_H_

#include <span>
#include <string_view>

namespace kiln::maker {

// The number of edits that turn `a` into `b`: a character inserted, removed
// or replaced, or two neighbours swapped, letters A to Z compared without
// their case.
size_t EditDistance(std::string_view a, std::string_view b);

// The first of `known` at the least distance from `given` when that is at
// most two edits; empty when none is that close.
std::string_view ClosestKnown(std::string_view given,
                              std::span<const std::string_view> known);

}  // namespace kiln::maker

#endif  // KILN_MAKER_SUGGESTION_H_
