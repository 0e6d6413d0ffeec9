// The file that carries a long Java class path: one line in the java
// command's argument-file format, so that "@<file>" stands for exactly one
// argument, the class path. It is written beside the launcher under a name
// of its own per run.
#ifndef KILN_LAUNCHER_CLASSPATH_FILE_H_
#define KILN_LAUNCHER_CLASSPATH_FILE_H_

#include <string>
#include <string_view>

namespace kiln::launcher {

// <launcher path without ".exe">-<file_id>-classpath.txt, with the long-path
// prefix when the name has 260 or more code units.
std::wstring ClasspathFilePath(std::wstring_view launcher_path,
                               std::wstring_view file_id);

// The line the file holds before its UTF-8 encoding: the class path between
// double quotes, backslashes turned into forward slashes (the argument-file
// reader takes a backslash as an escape), then a line feed.
std::wstring ClasspathFileText(std::wstring_view classpath);

// Writes the file in text mode (the line feed becomes CR LF), replacing one
// left from an earlier run, and returns its path. Ends the launcher when the
// text cannot be encoded or the file cannot be written.
std::wstring WriteClasspathFile(std::wstring_view launcher_path,
                                std::wstring_view file_id,
                                std::wstring_view classpath);

}  // namespace kiln::launcher

#endif  // KILN_LAUNCHER_CLASSPATH_FILE_H_
