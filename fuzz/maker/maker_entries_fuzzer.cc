// launcher-maker's checks of entries and its reading of launch data. No
// input crashes or hangs them; every refusal and warning is a message of
// one line of valid UTF-8 that quotes at most an excerpt of an entry; the
// entries it keeps come back unchanged from the block it writes of them, as
// the launcher splits it; a block or file it reads gives entries with
// distinct keys, or a message.
//
// Input (FuzzedDataProvider): entries, each from the command line or from an
// entries file, the size of the launcher in front of the block, and the
// rest as a block and as a file to read.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "fuzz/check.h"
#include "maker/launch_data_block.h"
#include "maker/launch_data_check.h"

namespace kiln::fuzz {
namespace {

using maker::Entry;

// Quotes hold at most 60 bytes of an entry, each at most four characters
// once escaped; a message holds three quotes at most.
constexpr size_t kLongestMessage = 1200;

void CheckMessage(const std::string& message) {
  KILN_FUZZ_CHECK(!message.empty() && message.size() <= kLongestMessage &&
                      core::IsValidUtf8(message),
                  Shown(message));
  for (const char c : message) {
    KILN_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F,
                    Shown(message));
  }
}

// Only entries are written: without any the tool writes nothing (the keys
// that every launcher needs are missing), and its alignment bytes alone
// would be no block.
void CheckRoundTrip(const std::vector<Entry>& entries, size_t image_size) {
  if (entries.empty()) return;
  const std::string file = std::string(image_size, 'M') +
                           maker::EncodeLaunchData(entries, image_size);
  KILN_FUZZ_CHECK(file.size() % 8 == 0, std::to_string(file.size()));
  const maker::Tail tail = maker::FindLaunchData(file);
  KILN_FUZZ_CHECK(tail.kind == maker::Tail::Kind::kBlock, tail.problem);
  const maker::ParsedBlock parsed = maker::ParseLaunchData(tail.block);
  KILN_FUZZ_CHECK(parsed.problem.empty(), parsed.problem);
  KILN_FUZZ_CHECK(parsed.entries.size() == entries.size(), Shown(tail.block));
  for (size_t i = 0; i < entries.size(); ++i) {
    KILN_FUZZ_CHECK(
        parsed.entries[i].key == entries[i].key &&
            parsed.entries[i].value == entries[i].value,
        "entry " + std::to_string(i) + " " + Shown(parsed.entries[i].key));
  }
}

void CheckEntries(FuzzedDataProvider& input) {
  std::vector<maker::GivenEntry> given(input.ConsumeIntegralInRange(0, 12));
  for (size_t i = 0; i < given.size(); ++i) {
    given[i].from_file = input.ConsumeBool();
    given[i].origin = given[i].from_file ? "entries.txt:" + std::to_string(i)
                                         : "argument " + std::to_string(i);
    given[i].text = input.ConsumeRandomLengthString(300);
  }
  const maker::CheckedEntries checked = maker::CheckEntries(given);
  for (const std::string& refusal : checked.refusals) CheckMessage(refusal);
  for (const std::string& warning : checked.warnings) CheckMessage(warning);
  std::set<std::string> keys;
  for (const Entry& entry : checked.entries) {
    KILN_FUZZ_CHECK(keys.insert(entry.key).second, Shown(entry.key));
  }
  CheckRoundTrip(checked.entries, input.ConsumeIntegralInRange(0, 64));
}

void CheckReading(std::string_view bytes) {
  const maker::ParsedBlock parsed = maker::ParseLaunchData(bytes);
  if (!parsed.problem.empty()) CheckMessage(parsed.problem);
  std::set<std::string> keys;
  for (const Entry& entry : parsed.entries) {
    KILN_FUZZ_CHECK(!entry.key.empty() && keys.insert(entry.key).second,
                    Shown(entry.key));
  }
  const maker::Tail tail = maker::FindLaunchData(bytes);
  if (tail.kind == maker::Tail::Kind::kMalformed) CheckMessage(tail.problem);
  if (tail.kind == maker::Tail::Kind::kBlock) {
    KILN_FUZZ_CHECK(tail.block.data() >= bytes.data() &&
                        tail.block.data() + tail.block.size() <=
                            bytes.data() + bytes.size(),
                    "block outside the file");
  }
}

}  // namespace
}  // namespace kiln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  kiln::fuzz::CheckEntries(input);
  const std::string rest = input.ConsumeRemainingBytesAsString();
  kiln::fuzz::CheckReading(rest);
  return 0;
}
