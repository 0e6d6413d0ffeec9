/*
 * Finds the known name nearest to a mistyped one. ClosestKnown runs EditDistance against each name
 * in turn, and EditDistance fills its table row by row, one row for each character of `a`.
 */
#include "maker/suggestion.h"

#include <algorithm>
#include <vector>

#include "core/ascii.h"

namespace kiln::maker {

size_t EditDistance(std::string_view a, std::string_view b) {
  const auto same = [&](size_t i, size_t j) {
    return core::AsciiLower(a[i]) == core::AsciiLower(b[j]);
  };
  // Three rows of the table of distances between the prefixes: a swap looks
  // two rows back.
  std::vector<size_t> before(b.size() + 1);
  std::vector<size_t> last(b.size() + 1);
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      row[j] = std::min({last[j] + 1, row[j - 1] + 1,
                         last[j - 1] + (same(i - 1, j - 1) ? 0 : 1)});
      // "ab" to "ba" costs before[0] + 1 = 1 here, against 2 without the swap.
      if (i > 1 && j > 1 && same(i - 1, j - 2) && same(i - 2, j - 1)) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    // Moves the rows up by one; the oldest becomes `row`, to be overwritten.
    std::swap(before, last);
    std::swap(last, row);
  }
  return last[b.size()];
}

std::string_view ClosestKnown(std::string_view given,
                              std::span<const std::string_view> known) {
  constexpr size_t kMostEdits = 2;
  std::string_view closest;
  // Starting one above the limit rejects three edits, and the strict comparison below keeps the
  // first of equals.
  size_t least = kMostEdits + 1;
  for (const std::string_view name : known) {
    const size_t distance = EditDistance(given, name);
    if (distance < least) {
      least = distance;
      closest = name;
    }
  }
  return closest;
}

}  // namespace kiln::maker
