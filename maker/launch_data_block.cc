#include "maker/launch_data_block.h"

#include <cstdint>
#include <set>

#include "launcher/launch_data_reader.h"
#include "maker/display_text.h"

namespace kiln::maker {
namespace {

constexpr size_t kLengthFieldSize = 8;

using launcher::LaunchDataEntry;
using launcher::LaunchDataReader;

std::string EntryNumber(size_t index) {
  return "entry " + std::to_string(index + 1);
}

}  // namespace

std::string EncodeLaunchData(const std::vector<Entry>& entries) {
  std::string bytes;
  for (const Entry& entry : entries) {
    bytes += entry.key;
    bytes += '=';
    bytes += entry.value;
    bytes += '\0';
  }
  auto length = static_cast<uint64_t>(bytes.size());
  for (size_t i = 0; i < kLengthFieldSize; ++i, length >>= 8) {
    bytes += static_cast<char>(length & 0xFF);
  }
  return bytes;
}

Tail FindLaunchData(std::string_view file) {
  Tail tail;
  if (file.size() < kLengthFieldSize) {
    tail.problem = "the file is " + std::to_string(file.size()) +
                   " bytes long, too short for the 8-byte length field";
    return tail;
  }
  const size_t available = file.size() - kLengthFieldSize;
  uint64_t raw = 0;
  for (size_t i = kLengthFieldSize; i-- > 0;) {
    raw = (raw << 8) | static_cast<uint8_t>(file[available + i]);
  }
  const auto length = static_cast<int64_t>(raw);
  if (length == 0) {
    tail.kind = Tail::Kind::kNoData;
    tail.problem = "its length field is 0";
  } else if (length < 0) {
    tail.problem = "its length field holds " + std::to_string(length) +
                   ", a negative length";
  } else if (static_cast<uint64_t>(length) > available) {
    tail.problem = "its length field holds " + std::to_string(length) +
                   ", more than the " + std::to_string(available) +
                   " bytes in front of it";
  } else {
    tail.kind = Tail::Kind::kBlock;
    tail.block = file.substr(available - static_cast<size_t>(length),
                             static_cast<size_t>(length));
  }
  return tail;
}

ParsedBlock ParseLaunchData(std::string_view block) {
  ParsedBlock parsed;
  std::set<std::string_view> keys;
  LaunchDataReader reader(block);
  LaunchDataEntry entry;
  for (;;) {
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
