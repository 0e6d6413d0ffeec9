/*
 * Converts text between UTF-8 and wide strings of UTF-16 units. One function judges a sequence by
 * its lead byte and the range of the bytes after it; the validator steps from sequence to sequence
 * with it, and the decoder relies on it before gathering bits. The two differ on NUL, which is
 * valid UTF-8 but makes decoding fail. Encoding writes into a buffer that the caller has made
 * large enough.
 */
#include "core/utf8.h"

#include <cstdint>

namespace kiln::core {

// Returns the length in bytes of the sequence that starts `text`, or 0 when it is ill-formed or
// cut off. `text` must not be empty, as its first byte is read at once.
size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [text](size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  // The range of the second byte excludes the overlong forms, the
  // surrogates and what lies past U+10FFFF.
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 A0 80 is U+0800, the first code that needs three bytes; ED 9F BF is U+D7FF, the last
    // before the surrogates.
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 90 80 80 is U+10000, and F4 8F BF BF is U+10FFFF.
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return 0;
  }
  // Has to come before the reads below, which would otherwise run past the end.
  if (text.size() < length) return 0;
  if (byte(1) < second_low || byte(1) > second_high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const size_t length = Utf8SequenceLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::optional<std::wstring> DecodeUtf8(std::string_view text) {
  std::wstring decoded(text.size(), L'\0');  // never more units than bytes
  wchar_t* out = decoded.data();
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // A short way for ASCII. NUL is kept out of it so that it reaches the length check below and
    // is refused there.
    if (lead != 0 && lead < 0x80) {
      *out++ = lead;
      ++i;
      continue;
    }
    const size_t length = Utf8SequenceLength(text.substr(i));
    if (length <= 1) return std::nullopt;  // ill-formed, or NUL
    // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for two, three or four bytes.
    // E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    uint32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    if (code < 0x10000) {
      *out++ = static_cast<wchar_t>(code);
    } else {
      // U+1F600 leaves 0xF600, whose upper ten bits 0x3D and lower ten bits 0x200 make D83D DE00.
      code -= 0x10000;
      *out++ = static_cast<wchar_t>(0xD800 + (code >> 10));
      *out++ = static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    }
  }
  decoded.resize(out - decoded.data());
  return decoded;
}

size_t EncodeUtf8(std::wstring_view text, char* out) {
  char* const start = out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t code = static_cast<uint32_t>(text[i]);
    // Only a high unit with a low one right after it is joined; any other surrogate goes on as a
    // code of its own.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() &&
        static_cast<uint32_t>(text[i + 1]) >= 0xDC00 &&
        static_cast<uint32_t>(text[i + 1]) <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) +
             (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    if (code < 0x80) {
      *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
      *out++ = static_cast<char>(0xC0 | (code >> 6));
      *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      *out++ = static_cast<char>(0xE0 | (code >> 12));
      *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *out++ = static_cast<char>(0xF0 | (code >> 18));
      *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out - start;
}

void AppendUtf8(std::wstring_view text, std::string* out) {
  const size_t size = out->size();
  // Grows to the most that the text can need, since EncodeUtf8 checks no bounds, and then shrinks
  // to what was written.
  out->resize(size + Utf8Capacity(text.size()));
  out->resize(size + EncodeUtf8(text, out->data() + size));
}

}  // namespace kiln::core
