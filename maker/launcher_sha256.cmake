# Writes HEADER, defining KILN_LAUNCHER_SHA256 as the SHA-256 of LAUNCHER,
# and leaves it untouched when that is what it says already, so that the
# tool is compiled again only when the launcher's bytes change.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/write_if_changed.cmake)
file(SHA256 ${LAUNCHER} hash)
set(content "// Generated from the launcher.exe built with launcher-maker.
#define KILN_LAUNCHER_SHA256 \"${hash}\"
")
write_if_changed(${HEADER} "${content}")
