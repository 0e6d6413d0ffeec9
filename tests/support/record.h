// What the recording program saw, and the file format it is written in.
//
// The recorder stands in for java.exe, python.exe and bash.exe. A test names
// the record file in KILN_RECORD_FILE and the exit code in
// KILN_RECORD_EXIT_CODE (see exit_code.h; 0 when unset), both inherited
// through the launcher, then reads the record back:
//
//   options.environment[kRecordFileVariable] = dir.Join(L"record");
//   RunProgram(copy, {L"a b"}, options);
//   const Record record = ReadRecord(dir.Join(L"record"));
//   EXPECT_THAT(record.crt_argv, ElementsAre(_, L"main.py", L"a b"));
//
// The file is a sequence of fields, each a header line "<tag> <length>\n",
// then exactly <length> bytes, then "\n". Text is UTF-8 (lossless, see
// utf8.h); argfile contents are the file's raw bytes. Tags, in this order:
//   command_line     GetCommandLineW, once
//   crt_arg          one per element of wmain's argv, argv[0] included
//   shell_arg        one per element of CommandLineToArgvW's result
//   cwd              the current directory, once
//   env:NAME         a variable of kRecordedVariables that is set (maybe to
//   unset:NAME       an empty value), or one that is not set (length 0)
//   argfile          for each argument "@path", the bytes of that file when
//                    it could be read (read while the recorder runs, since a
//                    launcher deletes its classpath file afterwards)
#ifndef KILN_TESTS_SUPPORT_RECORD_H_
#define KILN_TESTS_SUPPORT_RECORD_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiln::test {

inline constexpr wchar_t kRecordFileVariable[] = L"KILN_RECORD_FILE";
inline constexpr wchar_t kRecordExitCodeVariable[] = L"KILN_RECORD_EXIT_CODE";

// The variables that a launcher hands to its child.
inline constexpr const wchar_t* kRecordedVariables[] = {
    L"RUNFILES_DIR",  L"RUNFILES_MANIFEST_ONLY", L"RUNFILES_MANIFEST_FILE",
    L"JAVA_RUNFILES", L"JACOCO_MAIN_CLASS",      L"PATH",
};

struct Record {
  std::wstring command_line;
  std::vector<std::wstring> crt_argv;
  std::vector<std::wstring> shell_argv;
  std::wstring cwd;
  // Every name of kRecordedVariables; nothing for a variable that is unset.
  std::map<std::wstring, std::optional<std::wstring>> env;
  std::vector<std::string> argfiles;

  bool operator==(const Record&) const = default;
};

std::string FormatRecord(const Record& record);

// Throws std::runtime_error naming the byte offset of the first fault.
Record ParseRecord(std::string_view bytes);

// Throws std::runtime_error when there is no record file (the recorder did
// not run, or could not write) or it is malformed.
Record ReadRecord(const std::wstring& path);

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_RECORD_H_
