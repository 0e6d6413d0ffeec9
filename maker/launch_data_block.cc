/*
 * Writes the launch data block and takes it apart again. The block is a run of key=value texts,
 * each ended by a NUL, with a length field behind it that tells how far back it starts. Finding it
 * in a file and splitting it into entries are separate steps, and each describes what is wrong in
 * a `problem` text instead of failing.
 */
#include "maker/launch_data_block.h"

#include <cstdint>
#include <set>

#include "core/launch_data_reader.h"
#include "core/launch_data_tail.h"
#include "maker/display_text.h"

namespace kiln::maker {
namespace {

using core::LaunchDataEntry;
using core::LaunchDataReader;

std::string EntryNumber(size_t index) {
  return "entry " + std::to_string(index + 1);
}

}  // namespace

// `image_size` only decides the padding. Keys and values go in unescaped, so a key must hold no
// "=" and neither may hold a NUL.
std::string EncodeLaunchData(const std::vector<Entry>& entries,
                             size_t image_size) {
  size_t size = image_size + static_cast<size_t>(core::kLengthFieldSize);
  for (const Entry& entry : entries) {
    size += entry.key.size() + 1 + entry.value.size() + 1;
  }
  // NULs in front bring image, block and length field to a multiple of 8: a sum of 113 gets 7 of
  // them. The outer remainder turns 8 into 0 when the sum already fits. Behind the last entry they
  // would look like an empty entry.
  std::string bytes((8 - size % 8) % 8, '\0');
  for (const Entry& entry : entries) {
    bytes += entry.key;
    bytes += '=';
    bytes += entry.value;
    bytes += '\0';
  }
  // The length covers the padding and the entries, but not the field itself.
  return bytes + core::EncodeLengthField(static_cast<int64_t>(bytes.size()));
}

Tail FindLaunchData(std::string_view file) {
  using Status = core::LaunchDataSpan::Status;
  const core::LaunchDataSpan span = core::LocateLaunchData(file);
  const std::string holds =
      "its length field holds " + std::to_string(span.length);
  Tail tail;
  // Determined apart from the block, so it is set even when there is a problem with the length
  // field.
  tail.is_signed =
      core::FindCertificateTable(file, static_cast<int64_t>(file.size()))
          .has_value();
  switch (span.status) {
    case Status::kTooShort:
    case Status::kFieldUnread:  // all bytes are at hand: only when too short
      tail.problem = "the file is " + std::to_string(file.size()) +
                     " bytes long, too short for the 8-byte length field";
      break;
    case Status::kNoData:
      tail.kind = Tail::Kind::kNoData;
      tail.problem = "its length field is 0";
      break;
    case Status::kNegative:
      tail.problem = holds + ", a negative length";
      break;
    case Status::kBeyondFile:
      tail.problem = holds + ", more than the " +
                     std::to_string(span.available) + " bytes in front of it";
      break;
    case Status::kBlock:
      tail.kind = Tail::Kind::kBlock;
      tail.block = file.substr(static_cast<size_t>(span.offset),
                               static_cast<size_t>(span.length));
      break;
  }
  return tail;
}

// Stops at the first problem; the entries read before it stay in the result.
ParsedBlock ParseLaunchData(std::string_view block) {
  ParsedBlock parsed;
  // Holds views, not copies, so the bytes behind each key must stay in place until the function
  // returns.
  std::set<std::string_view> keys;
  LaunchDataReader reader(block);
  LaunchDataEntry entry;
  for (;;) {
    // Taken before the read, so it numbers the entry about to come: after two parsed entries it is
    // "entry 3".
    const std::string where = EntryNumber(parsed.entries.size());
    switch (reader.Next(&entry)) {
      case LaunchDataReader::Result::kEnd:
        return parsed;
      case LaunchDataReader::Result::kNoEqualSign:
        parsed.problem =
            entry.text.empty()
                ? where +
                      " is empty: NUL bytes follow the last entry, or "
                      "the block holds nothing else"
                : where + " " + QuotedExcerpt(entry.text) + " has no \"=\"";
        return parsed;
      case LaunchDataReader::Result::kEmptyKey:
        parsed.problem =
            where + " " + QuotedExcerpt(entry.text) + " has an empty key";
        return parsed;
      case LaunchDataReader::Result::kEntry:
        // Leaves only the switch; the entry is then checked and stored below.
        break;
    }
    if (!keys.insert(entry.key).second) {
      parsed.problem = where + " repeats the key " + QuotedExcerpt(entry.key);
      return parsed;
    }
    parsed.entries.push_back(
        {std::string(entry.key), std::string(entry.value)});
  }
}

}  // namespace kiln::maker
