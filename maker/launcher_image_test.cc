/*
 * Builds a small launcher in memory and checks the exact words in which WhatIsNotAPlainLauncher
 * judges it and its variants. Node nests text nodes into a version resource, Version puts the
 * strings at the usual depth, and Image lays the result behind a three-level resource tree in a
 * miniature PE file. Changed overwrites one field of a finished image, so such a row differs from
 * the accepted launcher in one respect. The unchanged image has to give an empty answer, or the
 * refusals would prove little.
 */
#include "maker/launcher_image.h"

#include <string>
#include <string_view>

#include "core/launch_data_tail.h"
#include "gtest/gtest.h"
#include "tests/support/miniature_pe.h"

namespace kiln::maker {
namespace {

using namespace std::string_literals;

using test::PeLayout;
using test::PutLittleEndian;

// The launcher in miniature: PE headers, then one section at kResources
// (its address 0x1000) holding the resource tree of a version resource.
constexpr size_t kResources = 0x200;
// Each of the three directories takes 16 bytes of header and 8 for its one entry, so they fill 3 *
// 0x18 = 0x48 bytes and the data entry comes next.
constexpr size_t kDataEntry = kResources + 0x48;  // of the version resource
// The section's 0x200 bytes end exactly here, so bytes appended to the image lie behind its last
// section.
constexpr size_t kFileSize = 0x400;

void AddUtf16(std::u16string_view text, std::string* bytes) {
  for (const char16_t unit : text) {
    bytes->push_back(static_cast<char>(unit & 0xFF));
    bytes->push_back(static_cast<char>(unit >> 8));
  }
  bytes->append(2, '\0');
  // Pads to 4 bytes counted from the start of the node, whose 6 header bytes are already in
  // `bytes`. "ProductName" gives 6 + 22 + 2 = 30, padded to 32.
  bytes->resize((bytes->size() + 3) / 4 * 4, '\0');
}

// A node of a version resource: its size, its text's length, type 1 (text),
// its key, its text, then the nodes below it.
std::string Node(std::u16string_view key, std::u16string_view text,
                 const std::string& below = "") {
  std::string node(6, '\0');
  AddUtf16(key, &node);
  if (!text.empty()) AddUtf16(text, &node);
  node += below;
  // Set last, since the size covers the children; the reader steps from one sibling to the next by
  // it.
  PutLittleEndian(&node, 0, node.size(), 2);
  // Counted in UTF-16 units with the NUL: "launcher.exe" gives 13, which the reader doubles to 26
  // bytes. A node without text holds 0, so its children follow the padded key.
  PutLittleEndian(&node, 2, text.empty() ? 0 : text.size() + 1, 2);
  PutLittleEndian(&node, 4, 1, 2);
  return node;
}

const std::string kLauncherStrings =
    Node(u"OriginalFilename", u"launcher.exe") +
    Node(u"ProductName", u"kiln native launchers");

// The version resource with `strings` at the usual depth.
std::string Version(const std::string& strings = kLauncherStrings) {
  return Node(u"VS_VERSION_INFO", u"",
              Node(u"StringFileInfo", u"", Node(u"040904b0", u"", strings)));
}

std::string Image(const std::string& version = Version()) {
  std::string image =
      test::MiniaturePe(kFileSize, {{0x1000, 0x200, kResources}});
  PutLittleEndian(&image, PeLayout::Directory(2), 0x1000, 4);
  PutLittleEndian(&image, PeLayout::Directory(2) + 4, 0x200, 4);
  // Type 16 (version), then name 1, then language 0x409, each a directory
  // of one entry, then the data entry in front of the version's bytes.
  const size_t directories[] = {0x00, 0x18, 0x30};
  // The targets become 0x80000018, 0x80000030 and 0x48: the high bit marks a further directory,
  // and the last one must lack it.
  const uint32_t ids[] = {16, 1, 0x409};
  for (size_t level = 0; level < 3; ++level) {
    const size_t at = kResources + directories[level];
    PutLittleEndian(&image, at + 14, 1, 2);
    PutLittleEndian(&image, at + 16, ids[level], 4);
    PutLittleEndian(&image, at + 20,
                    level < 2 ? 0x80000000 | directories[level + 1] : 0x48, 4);
  }
  // An address, unlike the offsets in the directories: section address 0x1000 plus 0x48 plus 16
  // bytes of data entry. It maps to file offset 0x258.
  PutLittleEndian(&image, kDataEntry, 0x1058, 4);
  PutLittleEndian(&image, kDataEntry + 4, version.size(), 4);
  // The version has to end before the file's last 8 bytes, which are read as the length field of
  // launch data.
  image.replace(kResources + 0x58, version.size(), version);
  return image;
}

// The miniature launcher with one field changed.
std::string Changed(size_t at, uint32_t value, size_t size) {
  std::string image = Image();
  PutLittleEndian(&image, at, value, size);
  return image;
}

TEST(LauncherImageTest, SaysWhatAFileIsWhenItIsNotThePlainLauncher) {
  const std::string not_the_launcher =
      "a 64-bit Windows console program, but not the launcher (its version "
      "resource does not name launcher.exe of the kiln native launchers)";
  // The root node has depth 0 and the search gives up beyond depth 4: strings under three inner
  // nodes are at depth 4 and found, under four at depth 5 and not.
  const struct {
    const char* name;
    std::string file;
    std::string what;
  } kCases[] = {
      {"the plain launcher", Image(), ""},
      {"strings four levels down",
       Image(Node(u"VS_VERSION_INFO", u"",
                  Node(u"a", u"",
                       Node(u"b", u"", Node(u"c", u"", kLauncherStrings))))),
       ""},

      // Its PE headers.
      {"empty", "", "not a Windows program"},
      {"not MZ", Changed(0, 'Z', 1), "not a Windows program"},
      {"no PE signature", Changed(PeLayout::kPeAt + 1, 'X', 1),
       "not a Windows program"},
      {"cut in its headers", Image().substr(0, PeLayout::kOptionalHeader + 69),
       "not a Windows program (its headers are cut short)"},
      {"a DLL", Changed(PeLayout::kCoff + 18, 0x2022, 2), "a DLL"},
      {"32-bit x86", Changed(PeLayout::kCoff, 0x014C, 2),
       "a Windows program for another processor than 64-bit x86"},
      {"32-bit optional header", Changed(PeLayout::kOptionalHeader, 0x10B, 2),
       "a Windows program for another processor than 64-bit x86"},
      {"a window program", Changed(PeLayout::kOptionalHeader + 68, 2, 2),
       "a Windows program, but not a console program"},

      // Its version resource.
      {"another file name",
       Image(Version(Node(u"OriginalFilename", u"launcher.ex_") +
                     Node(u"ProductName", u"kiln native launchers"))),
       not_the_launcher},
      {"no product name",
       Image(Version(Node(u"OriginalFilename", u"launcher.exe"))),
       not_the_launcher},
      {"strings five levels down",
       Image(Node(
           u"VS_VERSION_INFO", u"",
           Node(u"a", u"",
                Node(u"b", u"",
                     Node(u"c", u"", Node(u"d", u"", kLauncherStrings)))))),
       not_the_launcher},
      {"no resource directory", Changed(PeLayout::kOptionalHeader + 108, 2, 4),
       not_the_launcher},
      {"resources outside the section",
       Changed(PeLayout::Directory(2), 0x3000, 4), not_the_launcher},
      {"no version resource", Changed(kResources + 16, 14, 4),
       not_the_launcher},
      {"version data past the end", Changed(kDataEntry + 4, kFileSize, 4),
       not_the_launcher},

      // What follows it.
      {"a copy", Image() + "k=v\0"s + core::EncodeLengthField(4),
       "already a launcher copy with 4 bytes of launch data"},
      {"bytes appended", Image() + core::EncodeLengthField(-1),
       "the launcher with something appended that is no launch data (its "
       "length field holds -1, a negative length)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WhatIsNotAPlainLauncher(c.file), c.what);
  }
}

}  // namespace
}  // namespace kiln::maker
