// Whole-file reading and the all-or-nothing replacement of a file, on Linux
// and on Windows. Names are UTF-8 text as the user gave them.
#ifndef KILN_MAKER_FILES_H_
#define KILN_MAKER_FILES_H_

#include <string>
#include <string_view>

namespace kiln::maker {

// The file's bytes. false with the system's reason in `error`.
bool ReadWholeFile(const std::string& name, std::string* bytes,
                   std::string* error);

// Standard input's bytes, read to its end, in binary.
bool ReadStandardInput(std::string* bytes, std::string* error);

// Makes standard output take bytes as they are (on Windows it would write
// "\n" as "\r\n").
void SetStandardOutputToBinary();

// Empty when `name` does not exist or is a regular file, also through a
// symbolic link; otherwise what it is instead: "a folder", "a device" ...
std::string WhatIsNotARegularFile(const std::string& name);

// Writes `bytes` to a new file in the same folder as `name`, then renames it
// to `name`, so that `name` holds either its old content or all of `bytes`,
// never a part. false with the reason in `error`; the new file is then gone
// and `name` untouched.
bool ReplaceFile(const std::string& name, std::string_view bytes,
                 std::string* error);

// The name of the file `file_name` in the folder of this program's own file
// (on Linux the file that its links lead to). Empty when the system cannot
// tell where that is.
std::string FileBesideThisProgram(std::string_view file_name);

// Whether `name` and `other` are one file, also through a symbolic or hard
// link. false when `other` does not exist; false with the reason in `error`
// when it cannot tell.
bool IsSameFile(const std::string& name, const std::string& other,
                std::string* error);

}  // namespace kiln::maker

#endif  // KILN_MAKER_FILES_H_
