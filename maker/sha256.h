// SHA-256 (FIPS 180-4), for the maker to know the launcher bytes it was
// built with.
#ifndef KILN_MAKER_SHA256_H_
#define KILN_MAKER_SHA256_H_

#include <string>
#include <string_view>

namespace kiln::maker {

// The SHA-256 of `bytes` as 64 lower-case hexadecimal digits, as sha256sum
// prints it.
std::string Sha256Hex(std::string_view bytes);

}  // namespace kiln::maker

#endif  // KILN_MAKER_SHA256_H_
