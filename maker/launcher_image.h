// Whether a file's bytes are the plain launcher that copies are made from:
// a 64-bit x86 Windows console program whose version resource names it
// launcher.exe of the kiln native launchers, with no launch data after it.
// Judged from the bytes alone, so the same on Linux and on Windows.
#ifndef KILN_MAKER_LAUNCHER_IMAGE_H_
#define KILN_MAKER_LAUNCHER_IMAGE_H_

#include <string>
#include <string_view>

namespace kiln::maker {

// Empty for the plain launcher; otherwise what the file is instead, to follow
// "it is": "not a Windows program", "a DLL", "already a launcher copy with 6
// bytes of launch data" ...
std::string WhatIsNotAPlainLauncher(std::string_view file);

}  // namespace kiln::maker

#endif  // KILN_MAKER_LAUNCHER_IMAGE_H_
