// The launcher's own path in its long form.
#ifndef KILN_LAUNCHER_LONG_PATH_H_
#define KILN_LAUNCHER_LONG_PATH_H_

#include <string>
#include <string_view>

namespace kiln::launcher {

// The absolute long form (8.3 short names expanded) without a device prefix.
// When the system cannot give it, reports "Failed to get long path for %ls:
// %ls" and returns an empty path, which the launch-data reader then refuses.
std::wstring ToLongWindowsPath(std::wstring_view path);

}  // namespace kiln::launcher

#endif  // KILN_LAUNCHER_LONG_PATH_H_
