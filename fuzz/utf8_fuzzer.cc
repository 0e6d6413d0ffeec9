// UTF-8: the validator, the sequence length and the decoder agree with the
// definition (reference_utf8.h) and with each other, the decoder's shortcut
// for ASCII gives what its general path gives, and encoding is exact: its
// bytes are those of the test kit's encoder, within Utf8Capacity, and
// decoding them gives back any text without NUL or lone surrogates.
//
// Input: the bytes to validate and decode, and the same bytes read as
// UTF-16 text (fuzz_input.h) to encode.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/utf8.h"
#include "fuzz/check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reference_utf8.h"
#include "tests/support/utf8.h"

namespace kiln::fuzz {
namespace {

bool HasLoneSurrogate(std::wstring_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto unit = static_cast<uint32_t>(text[i]);
    if (unit >= 0xDC00 && unit <= 0xDFFF) return true;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 == text.size()) return true;
      const auto next = static_cast<uint32_t>(text[i + 1]);
      if (next < 0xDC00 || next > 0xDFFF) return true;
      ++i;
    }
  }
  return false;
}

void CheckBytes(std::string_view bytes) {
  const std::optional<std::wstring> expected = ReferenceDecode(bytes);
  const bool has_nul = bytes.find('\0') != std::string_view::npos;
  KILN_FUZZ_CHECK(core::IsValidUtf8(bytes) == expected.has_value(),
                  Shown(bytes));
  const std::optional<std::wstring> decoded = core::DecodeUtf8(bytes);
  const std::optional<std::wstring> plain = has_nul ? std::nullopt : expected;
  KILN_FUZZ_CHECK(decoded == plain,
                  Shown(bytes) + " decoded " +
                      (decoded ? Shown(*decoded) : std::string("nothing")));
  // Sequence by sequence: each sequence decoded alone (ASCII through the
  // shortcut, the others through the general path) gives the same units.
  std::wstring pieces;
  for (std::string_view rest = bytes; !rest.empty();) {
    uint32_t code_point = 0;
    const size_t length = core::Utf8SequenceLength(rest);
    KILN_FUZZ_CHECK(length == ReferenceSequence(rest, &code_point),
                    Shown(rest));
    if (length == 0) break;
    if (rest[0] != '\0') {
      const std::optional<std::wstring> one =
          core::DecodeUtf8(rest.substr(0, length));
      KILN_FUZZ_CHECK(one.has_value(), Shown(rest.substr(0, length)));
      pieces += *one;
    }
    rest.remove_prefix(length);
  }
  if (plain) KILN_FUZZ_CHECK(pieces == *plain, Shown(bytes));
  if (plain) {
    std::string encoded;
    core::AppendUtf8(*plain, &encoded);
    KILN_FUZZ_CHECK(encoded == bytes,
                    Shown(bytes) + " encoded " + Shown(encoded));
  }
}

void CheckText(std::wstring_view text) {
  // Exactly the capacity, so that the sanitizer sees a byte written past it.
  const size_t capacity = core::Utf8Capacity(text.size());
  const auto buffer = std::make_unique<char[]>(capacity);
  const size_t size = core::EncodeUtf8(text, buffer.get());
  KILN_FUZZ_CHECK(size <= capacity, Shown(text));
  const std::string encoded(buffer.get(), size);
  KILN_FUZZ_CHECK(encoded == test::ToUtf8(text),
                  Shown(text) + " encoded " + Shown(encoded));
  std::string appended = "kept";
  core::AppendUtf8(text, &appended);
  KILN_FUZZ_CHECK(appended == "kept" + encoded, Shown(text));
  const bool lone = HasLoneSurrogate(text);
  KILN_FUZZ_CHECK(core::IsValidUtf8(encoded) == !lone, Shown(text));
  if (!lone && text.find(L'\0') == std::wstring_view::npos) {
    KILN_FUZZ_CHECK(core::DecodeUtf8(encoded) == std::wstring(text),
                    Shown(text));
  }
}

}  // namespace
}  // namespace kiln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kiln::fuzz::CheckBytes(bytes);
  kiln::fuzz::CheckText(kiln::fuzz::WideText(bytes));
  return 0;
}
