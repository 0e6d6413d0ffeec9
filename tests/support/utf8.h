// Test-side text conversion between UTF-16 and UTF-8. Lossless: an unpaired
// surrogate is carried as its own three-byte sequence (the generalised UTF-8
// known as WTF-8), so that what a test compares is exactly what was sent.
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
