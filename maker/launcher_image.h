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

// What signing a file left of it to take away again.
struct Unsigning {
  bool was_signed = false;
  std::string problem;  // why its unsigned image cannot be recovered exactly
};

// When the 64-bit PE file `file` carries a certificate table (its security
// directory names one), makes it the image that was signed: the bytes up to
// where its sections end (signing pads them to a multiple of 8), with the
// security directory zeroed and the checksum as it was, which is all that
// signing changes in front of the table. The checksum that signing set
// hides whether there was one before, so the image must be the one whose
// SHA-256 is `launcher_sha256`, with its checksum or without. Refused (with
// `file` unchanged) unless the table ends the file, 0 to 7 zero bytes lie
// between the image and the table, and the image is that one.
Unsigning RemoveSignature(std::string_view launcher_sha256, std::string* file);

}  // namespace kiln::maker

#endif  // KILN_MAKER_LAUNCHER_IMAGE_H_
