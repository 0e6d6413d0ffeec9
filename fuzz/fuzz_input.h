// How the targets read their input bytes: as UTF-16 text in which ASCII
// stays itself (so that seeds and dictionaries read as text) and the other
// byte values give code units that the rules treat specially, and as lists
// cut at NUL bytes.
#ifndef KILN_FUZZ_FUZZ_INPUT_H_
#define KILN_FUZZ_FUZZ_INPUT_H_

#include <string>
#include <string_view>
#include <vector>

namespace kiln::fuzz {

// UTF-16 code units (in wchar_t, whatever its width) from bytes: 0x00-0x7F
// is that unit; 0x80-0xEF picks one of a few notable units (letters and
// blanks outside ASCII, both halves of a surrogate pair, lone surrogates,
// look-alike separators); 0xF0-0xFF takes the next two bytes as any unit,
// little-endian.
std::wstring WideText(std::string_view bytes);

// The pieces between NUL bytes: one more than there are NULs.
std::vector<std::string_view> SplitAtNul(std::string_view bytes);

}  // namespace kiln::fuzz

#endif  // KILN_FUZZ_FUZZ_INPUT_H_
