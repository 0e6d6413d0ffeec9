// The system's cryptographically secure random source.
#ifndef KILN_UTIL_SECURE_RANDOM_H_
#define KILN_UTIL_SECURE_RANDOM_H_

#include <cstdint>

namespace kiln::util {

class SecureRandomSource {
 public:
  // Loads the source; available() tells whether that worked.
  SecureRandomSource();

  bool available() const { return draw_ != nullptr; }

  // One uniformly distributed value; false with the system's status code in
  // `status` when the source fails.
  bool Draw(uint32_t* value, int32_t* status) const;

 private:
  using DrawFunction = int32_t(__stdcall*)(void*, unsigned char*, unsigned long,
                                           unsigned long);
  DrawFunction draw_;
};

}  // namespace kiln::util

#endif  // KILN_UTIL_SECURE_RANDOM_H_
