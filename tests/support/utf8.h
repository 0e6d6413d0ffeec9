// Test-side text conversion between UTF-16 and UTF-8, for the expectations
// of tests and the recorder's record. An independent oracle on purpose: the
// launcher converts with core/utf8 and with the system's converter, and an
// expectation made by the same code would hide that code's faults. Its
// rules differ from core/utf8's too: lossless both ways (an unpaired
// surrogate is carried as its own three-byte sequence, the generalised UTF-8
// known as WTF-8, where core/utf8 refuses to decode one), so that what a
// test compares is exactly what was sent, and it decodes any bytes.
#ifndef KILN_TESTS_SUPPORT_UTF8_H_
#define KILN_TESTS_SUPPORT_UTF8_H_

#include <string>
#include <string_view>

namespace kiln::test {

std::string ToUtf8(std::wstring_view text);

// Bytes that form no sequence become U+FFFD, one per byte.
std::wstring FromUtf8(std::string_view bytes);

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_UTF8_H_
