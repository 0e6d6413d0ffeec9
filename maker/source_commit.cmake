# Writes HEADER, defining KILN_SOURCE_COMMIT as the commit of the checkout
# SOURCE_DIR ("-dirty" after it when tracked files differ from it), or
# "unknown" when SOURCE_DIR is not the top of a git checkout or git is
# missing. Left untouched when that is what it says already, so the tool is
# compiled again only when the commit changes.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/write_if_changed.cmake)
set(commit unknown)
execute_process(COMMAND git -C ${SOURCE_DIR} rev-parse --show-toplevel
  OUTPUT_VARIABLE top RESULT_VARIABLE failed
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
# A source tree without its own history may lie inside another checkout,
# whose commit it is not.
if(NOT failed AND top)
  file(REAL_PATH ${top} top)
  file(REAL_PATH ${SOURCE_DIR} source)
endif()
if(NOT failed AND top STREQUAL source)
  execute_process(COMMAND git -C ${SOURCE_DIR} rev-parse --verify HEAD
    OUTPUT_VARIABLE head RESULT_VARIABLE failed
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(
    COMMAND git -C ${SOURCE_DIR} status --porcelain --untracked-files=no
    OUTPUT_VARIABLE changes RESULT_VARIABLE status_failed ERROR_QUIET)
  if(NOT failed AND NOT status_failed AND head MATCHES "^[0-9a-f]+$")
    set(commit ${head})
    if(changes)
      string(APPEND commit -dirty)
    endif()
  endif()
endif()
set(content "// Generated from the checkout that launcher-maker is built from.
#define KILN_SOURCE_COMMIT \"${commit}\"
")
write_if_changed(${HEADER} "${content}")
