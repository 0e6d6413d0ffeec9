# Writes HEADER, defining KILN_LAUNCHER_SHA256 as the SHA-256 of LAUNCHER,
# and leaves it untouched when that is what it says already, so that the
# tool is compiled again only when the launcher's bytes change.
file(SHA256 ${LAUNCHER} hash)
set(content "// Generated from the launcher.exe built with launcher-maker.
#define KILN_LAUNCHER_SHA256 \"${hash}\"
")
if(EXISTS ${HEADER})
  file(READ ${HEADER} old)
endif()
if(NOT old STREQUAL content)
  file(WRITE ${HEADER} "${content}")
endif()
