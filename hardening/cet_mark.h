// The CET shadow-stack compatibility mark of a PE file: an extended DLL
// characteristics entry in its debug directory (type 20) whose flags have
// IMAGE_DLLCHARACTERISTICS_EX_CET_COMPAT (bit 0) set. Windows then runs the
// program with hardware-enforced return addresses where the system enforces
// them for compatible programs. GNU ld 2.40 has no switch for it.
#ifndef KILN_HARDENING_CET_MARK_H_
#define KILN_HARDENING_CET_MARK_H_

#include <string>

namespace kiln::hardening {

// Marks the PE32+ image in `image`. A file without a debug directory gets
// one, with this entry only, in the zero padding at the end of a read-only
// data section (32 bytes; the section's virtual size grows to cover them);
// one that has the entry gets the bit set. The file's checksum, when it has
// one, is computed anew. Marking twice changes nothing. Empty when done,
// else why not, with `image` unchanged.
std::string MarkCetCompatible(std::string* image);

}  // namespace kiln::hardening

#endif  // KILN_HARDENING_CET_MARK_H_
