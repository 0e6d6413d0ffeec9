// launcher-maker's judgement of the file given as --launcher. No input
// crashes or hangs it, every refusal says in one line of valid UTF-8 what
// the file is instead, and a file it takes for the plain launcher is a
// Windows program with no launch data after it.
//
// Input: the file's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/utf8.h"
#include "fuzz/check.h"
#include "maker/launch_data_block.h"
#include "maker/launcher_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kiln;
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const std::string what = maker::WhatIsNotAPlainLauncher(file);
  if (what.empty()) {
    KILN_FUZZ_CHECK(
        file.starts_with("MZ") &&
            maker::FindLaunchData(file).kind == maker::Tail::Kind::kNoData,
        "taken for the plain launcher");
    return 0;
  }
  KILN_FUZZ_CHECK(core::IsValidUtf8(what), fuzz::Shown(what));
  for (const char c : what) {
    KILN_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20, fuzz::Shown(what));
  }
  return 0;
}
