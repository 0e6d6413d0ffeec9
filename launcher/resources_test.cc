// The resources embedded in the built launcher.exe, read back from the file
// as data: the application manifest and the version resource.
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/test_files.h"
#include "util/win32.h"

namespace kiln::launcher {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Maps launcher.exe anew for each test; the tests work on copies of its resources.
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // As a data file the image is mapped without running its code or loading its imports.
    module_ = LoadLibraryExW(test::LauncherExe().c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << "error " << GetLastError();
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, when the handle is still
    // null.
    if (module_ != nullptr) FreeLibrary(module_);
  }

  // The bytes of resource `id` of `type`; empty when there is none.
  std::string Resource(const wchar_t* type, int id) const {
    HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return "";
    HGLOBAL loaded = LoadResource(module_, found);
    const void* data = loaded == nullptr ? nullptr : LockResource(loaded);
    if (data == nullptr) return "";
    // The size is passed because resource data may hold zero bytes. The copy stays valid after
    // FreeLibrary, which LockResource's pointer does not.
    return std::string(static_cast<const char*>(data),
                       SizeofResource(module_, found));
  }

  HMODULE module_ = nullptr;
};

// The names of the elements of an XML text, in order.
std::vector<std::string> ElementNames(const std::string& xml) {
  std::vector<std::string> names;
  for (size_t at = xml.find('<'); at != std::string::npos;
       at = xml.find('<', at + 1)) {
    const char next = at + 1 < xml.size() ? xml[at + 1] : '\0';
    // Closing tags, the XML declaration and comments open no element.
    if (next == '/' || next == '?' || next == '!') continue;
    // With the bracket at 0 and the first blank at 9, the 8 characters from 1 on are the name, as
    // in "assembly". When no end is found, substr stops at the end of the text.
    const size_t end = xml.find_first_of(" \t\r\n/>", at + 1);
    names.push_back(xml.substr(at + 1, end - at - 1));
  }
  return names;
}

TEST_F(ResourcesTest, ManifestRunsAsInvokerOnWindows10And11WithLongPaths) {
  const std::string manifest = Resource(RT_MANIFEST, 1);
  ASSERT_FALSE(manifest.empty()) << "no manifest resource 1";
  // Exact and ordered: an element added, dropped or moved fails here, while the substring checks
  // below cover attributes and text.
  EXPECT_THAT(ElementNames(manifest),
              ElementsAre("assembly", "trustInfo", "security",
                          "requestedPrivileges", "requestedExecutionLevel",
                          "compatibility", "application", "supportedOS",
                          "application", "windowsSettings", "longPathAware"));
  EXPECT_THAT(
      manifest,
      HasSubstr(
          R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)"));
  EXPECT_THAT(
      manifest,
      HasSubstr(
          R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)"));
  // Lets the calls that take no \\?\ path (CreateProcessW's program
  // search) pass 260 characters where the system allows long paths.
  EXPECT_THAT(manifest,
              HasSubstr(R"(<longPathAware xmlns="http://schemas.microsoft.com/)"
                        R"(SMI/2016/WindowsSettings">true</longPathAware>)"));
}

// A string of the version resource's U.S. English, UTF-16 table.
std::wstring VersionString(const std::string& resource, const wchar_t* name) {
  std::string copy = resource;  // VerQueryValueW may write into the block
  // The table's key is hexadecimal: 0409 is the language, and 04B0 is 1200, the code page of
  // UTF-16.
  const std::wstring query =
      std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(copy.data(), query.c_str(), &value, &length) ||
      length == 0) {
    return L"(missing)";
  }
  // For a string the length counts characters including the final null: "launcher.exe" reports 13
  // and 12 are kept. A length of 0 has to be turned away first, or the subtraction would wrap.
  return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

TEST_F(ResourcesTest, VersionResourceNamesTheProductAndItsVersion) {
  std::string resource = Resource(RT_VERSION, 1);
  ASSERT_FALSE(resource.empty()) << "no version resource 1";
  void* value = nullptr;
  UINT length = 0;
  // The root block is the fixed binary part. Its length is in bytes, and `value` points into
  // `resource`, which must outlive `fixed`.
  ASSERT_TRUE(VerQueryValueW(resource.data(), L"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  const std::string narrow_version = KILN_VERSION;
  // Widens byte by byte, which is right for ASCII such as digits and dots.
  const std::wstring version(narrow_version.begin(), narrow_version.end());
  // Each DWORD packs two 16-bit numbers: high 0x00010002 and low 0x00030000 give 1.2.3. The low
  // word of `low` is left out, so KILN_VERSION has to consist of three numbers.
  const auto dotted = [](DWORD high, DWORD low) {
    return std::to_wstring(HIWORD(high)) + L"." +
           std::to_wstring(LOWORD(high)) + L"." + std::to_wstring(HIWORD(low));
  };
  EXPECT_EQ(dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS), version);
  EXPECT_EQ(dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS),
            version);
  EXPECT_EQ(VersionString(resource, L"ProductName"), L"kiln native launchers");
  EXPECT_EQ(VersionString(resource, L"ProductVersion"), version);
  EXPECT_EQ(VersionString(resource, L"FileVersion"), version);
  EXPECT_EQ(VersionString(resource, L"OriginalFilename"), L"launcher.exe");
}

}  // namespace
}  // namespace kiln::launcher
