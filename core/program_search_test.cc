#include "core/program_search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kiln::core {
namespace {

using ::testing::ElementsAreArray;

TEST(IsBareProgramNameTest, NoFolderDriveOrSeparator) {
  // A colon disqualifies a name as a separator does: `C:bash.exe` depends on the current folder of
  // that drive. An empty name is not bare either.
  const std::pair<const wchar_t*, bool> kCases[] = {
      {L"bash.exe", true},          {L"python", true},
      {L"my tool.EXE", true},       {L"", false},
      {L".\\bash.exe", false},      {L"bin/bash.exe", false},
      {L"C:bash.exe", false},       {L"C:\\tools\\bash.exe", false},
      {L"\\\\server\\bash", false}, {L"\\bash.exe", false},
  };
  for (const auto& [name, bare] : kCases) {
    EXPECT_EQ(IsBareProgramName(name), bare) << "name: " << name;
  }
}

TEST(IsRelativeProgramPathTest, AFolderThatIsNotAbsolute) {
  const std::pair<const wchar_t*, bool> kCases[] = {
      {L"sub\\python.exe", true},     {L"sub/python.exe", true},
      {L".\\bash.exe", true},         {L"..\\py\\python.exe", true},
      {L"python.exe", false},         {L"bash", false},
      {L"C:\\py\\python.exe", false}, {L"\\\\srv\\py.exe", false},
      {L"\\py\\python.exe", false},
  };
  for (const auto& [path, relative] : kCases) {
    EXPECT_EQ(IsRelativeProgramPath(path), relative) << "path: " << path;
  }
}

TEST(IsBatchFileTest, AsWindowsReadsTheName) {
  const std::pair<const wchar_t*, bool> kCases[] = {
      {L"C:\\shims\\python.bat", true},
      {L"C:\\shims\\python.cmd", true},
      {L"python.BAT", true},
      {L"C:/shims/python.Cmd", true},
      // Windows drops trailing dots and blanks from a file name.
      {L"python.cmd.", true},
      {L"python.bat . .", true},
      {L".bat", true},
      {L"python.exe", false},
      {L"python.bat.exe", false},
      {L"python.batch", false},
      {L"python.cmdx", false},
      {L"pythonbat", false},
      {L"C:\\x.bat\\python.exe", false},
      {L"bat", false},
      {L"", false},
      {L"...", false},
  };
  for (const auto& [path, batch] : kCases) {
    EXPECT_EQ(IsBatchFile(std::wstring_view(path)), batch) << "path: " << path;
  }
  // The maker's UTF-8 values, by the same rule.
  EXPECT_TRUE(IsBatchFile(std::string_view("C:/caf\xC3\xA9/python.CMD .")));
  EXPECT_FALSE(IsBatchFile(std::string_view("C:/caf\xC3\xA9/python.exe")));
}

TEST(ProgramFileNameTest, ExeOnlyWithoutAnExtension) {
  // Any dot counts as an extension, so `python3.12` gets no ".exe".
  const std::pair<const wchar_t*, const wchar_t*> kCases[] = {
      {L"bash", L"bash.exe"},         {L"bash.exe", L"bash.exe"},
      {L"python.EXE", L"python.EXE"}, {L"tool.com", L"tool.com"},
      {L"python3.12", L"python3.12"},
  };
  for (const auto& [name, file] : kCases) {
    EXPECT_EQ(ProgramFileName(name), file) << "name: " << name;
  }
}

// Every folder that NextSearchFolder gives for `path`.
std::vector<std::wstring> SearchFolders(std::wstring_view path) {
  // `path` is this function's own view, which each call moves forward; the caller's text is
  // untouched.
  std::vector<std::wstring> folders;
  std::wstring folder;
  while (NextSearchFolder(&path, &folder)) folders.push_back(folder);
  return folders;
}

TEST(NextSearchFolderTest, AbsoluteEntriesInOrder) {
  struct Case {
    const char* name;
    const wchar_t* path;
    std::vector<std::wstring> folders;
  };
  // Blanks are not trimmed: in `C:\Program Files\x ; C:\y` the first folder keeps its last blank,
  // and the second entry starts with one, so it has no drive letter in front and is skipped. In
  // `C:\"a;b"\c` the quotes vanish but protect the ";", which leaves `C:\a;b\c`. Variables are not
  // expanded, so an entry that starts with "%" is not absolute.
  const Case kCases[] = {
      {"plain", L"C:\\a;D:\\b\\c", {L"C:\\a", L"D:\\b\\c"}},
      {"forward_slashes_and_roots", L"C:/a/;e:\\", {L"C:/a/", L"e:\\"}},
      {"network_and_device",
       L"\\\\srv\\share\\bin;\\\\?\\C:\\long",
       {L"\\\\srv\\share\\bin", L"\\\\?\\C:\\long"}},
      {"order_kept_and_repeats_kept",
       L"C:\\b;C:\\a;C:\\b",
       {L"C:\\b", L"C:\\a", L"C:\\b"}},
      {"blanks_belong_to_the_folder",
       L"C:\\Program Files\\x ; C:\\y",
       {L"C:\\Program Files\\x "}},

      // Empty entries say nothing.
      {"unset", L"", {}},
      {"empty_entries", L";;C:\\a;;;C:\\b;", {L"C:\\a", L"C:\\b"}},
      {"empty_quotes", L"\"\";C:\\a", {L"C:\\a"}},

      // Quotes group and are dropped, wherever they stand.
      {"quoted", L"\"C:\\a b\";C:\\c", {L"C:\\a b", L"C:\\c"}},
      {"semicolon_inside_quotes", L"\"C:\\a;b\";C:\\c", {L"C:\\a;b", L"C:\\c"}},
      {"quotes_inside_an_entry", L"C:\\\"a;b\"\\c", {L"C:\\a;b\\c"}},
      {"unclosed_quote_runs_to_the_end",
       L"C:\\a;\"C:\\b;C:\\c",
       {L"C:\\a", L"C:\\b;C:\\c"}},

      // Relative entries are searches of the current folder or drive.
      {"dot", L".;C:\\a", {L"C:\\a"}},
      {"relative_folders", L"bin;..\\tools;.\\x;C:\\a", {L"C:\\a"}},
      {"root_of_the_current_drive", L"\\tools;/usr/bin;C:\\a", {L"C:\\a"}},
      {"drive_relative", L"C:;C:tools;C:\\a", {L"C:\\a"}},
      {"quoted_relative", L"\".\";\"bin\";C:\\a", {L"C:\\a"}},
      {"not_a_drive_letter", L"1:\\a;\u00e9:\\b;C:\\a", {L"C:\\a"}},
      {"unexpanded_variable", L"%SystemRoot%\\system32;C:\\a", {L"C:\\a"}},
  };
  for (const Case& c : kCases) {
    // Compares order and number too, so an empty list demands that no folder is found.
    EXPECT_THAT(SearchFolders(c.path), ElementsAreArray(c.folders))
        << c.name << ": " << c.path;
  }
}

// A separator that ends the folder is kept as it is, "/" included; a backslash is added only when
// there is none.
TEST(FileInFolderTest, OneSeparatorBetween) {
  EXPECT_EQ(FileInFolder(L"C:\\a", L"bash.exe"), L"C:\\a\\bash.exe");
  EXPECT_EQ(FileInFolder(L"C:\\a\\", L"bash.exe"), L"C:\\a\\bash.exe");
  EXPECT_EQ(FileInFolder(L"C:/a/", L"bash.exe"), L"C:/a/bash.exe");
  EXPECT_EQ(FileInFolder(L"C:\\", L"bash.exe"), L"C:\\bash.exe");
}

}  // namespace
}  // namespace kiln::core
