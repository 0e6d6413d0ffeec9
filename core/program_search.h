// Where the launcher looks for a program that is named without a folder
// (`python.exe`, `bash`): in the folders that PATH lists, in order, and
// nowhere else.
#ifndef KILN_CORE_PROGRAM_SEARCH_H_
#define KILN_CORE_PROGRAM_SEARCH_H_

#include <string>
#include <string_view>

namespace kiln::core {

// A name without any folder, drive or separator: one the system would search
// for.
bool IsBareProgramName(std::wstring_view name);

// A path with a folder that is not absolute (`sub\python.exe`,
// `.\bash.exe`): the launcher checks it against the current folder, where the
// system's own search would try the launcher's folder first.
bool IsRelativeProgramPath(std::wstring_view path);

// The file that a bare name stands for: ".exe" appended when the name has no
// extension, as the system does when it starts a program.
std::wstring ProgramFileName(std::wstring_view bare_name);

// The next folder of a PATH value that is searched: true with `folder` set
// and `rest` moved past its entry, false when `rest` holds no more. Entries
// are separated by ";"; double quotes group (a ";" between them belongs to
// the folder) and are dropped. Empty entries and entries that are not
// absolute (`.`, `bin`, `\tools`, `C:tools`) are skipped.
bool NextSearchFolder(std::wstring_view* rest, std::wstring* folder);

// Whether Windows starts `path` through cmd.exe, as a batch file: its last
// name ends with ".bat" or ".cmd", in any letter case, once the trailing
// dots and blanks that Windows drops from a file name are gone. cmd.exe
// reads a batch file's arguments as commands ("&", "|", "%VAR%"), so the
// launcher starts none and the maker writes no copy that would. The narrow
// form takes the maker's UTF-8.
bool IsBatchFile(std::wstring_view path);
bool IsBatchFile(std::string_view path);

// `file_name` in a non-empty `folder`, with one separator between them.
std::wstring FileInFolder(std::wstring_view folder,
                          std::wstring_view file_name);

}  // namespace kiln::core

#endif  // KILN_CORE_PROGRAM_SEARCH_H_
