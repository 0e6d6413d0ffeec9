// The launch data appended to a launcher copy, parsed into its entries.
//
// File tail: N bytes of entries, then N as a little-endian signed 64-bit
// integer: the file's last 8 bytes or, in a signed copy, the 8 bytes in front
// of the padding before its certificate table (core/launch_data_tail.h).
#ifndef KILN_LAUNCHER_LAUNCH_INFO_H_
#define KILN_LAUNCHER_LAUNCH_INFO_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiln::launcher {

// Key (bytes, compared exactly) and value (decoded from UTF-8), in the
// block's order; ParseLaunchData stores no key twice.
using LaunchInfo = std::vector<std::pair<std::string, std::wstring>>;

// The value of the first entry with `key`, or nullptr when there is none.
const std::wstring* FindLaunchInfo(const LaunchInfo& launch_info,
                                   std::string_view key);

// Reads the block at the end of the file at `path`. false after a message has
// been reported with ReportLauncherError.
bool ReadLaunchData(std::wstring_view path, LaunchInfo* launch_info);

// Splits a block and stores its entries; false after a reported message.
bool ParseLaunchData(std::string_view block, LaunchInfo* launch_info);

}  // namespace kiln::launcher

#endif  // KILN_LAUNCHER_LAUNCH_INFO_H_
