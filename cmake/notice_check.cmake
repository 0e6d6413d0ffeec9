# Checks NOTICE against the link maps: for each deliverable, the file names
# in parentheses on its lines must be exactly the files from outside the
# source and build folders that GNU ld's map of its link took code from,
# none missing and none more: the archives that members were pulled from
# (libmingw32.a, libc.a) and the objects loaded directly (crtbegin.o).
# NOTICE gives each deliverable a block: a line "File: <name> ..." and
# below it lines "  - <part> (<file> <file>...)".
#   cmake -DNOTICE=<file> -DSOURCE_DIR=<dir> -DBUILD_DIR=<dir>
#         [-DUNCHECKED=<why>] -P notice_check.cmake -- <name>=<map>...
# With UNCHECKED, a deliverable without a map is named as not checked, for
# that reason; without it, every deliverable of NOTICE needs its map.
cmake_minimum_required(VERSION 3.20)
foreach(var NOTICE SOURCE_DIR BUILD_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

# The <name>=<map> pairs after "--".
set(maps "")
set(after_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_separator)
    list(APPEND maps "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_separator TRUE)
  endif()
endforeach()

# notice_blocks(OUT_NAMES): the deliverables that NOTICE has a block for,
# each block's file names in notice_<name>, sorted.
function(notice_blocks names_out)
  file(STRINGS ${NOTICE} lines)
  set(names "")
  set(current "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^File: ([^ ]+)")
      set(current ${CMAKE_MATCH_1})
      if(current IN_LIST names)
        message(FATAL_ERROR "NOTICE has two blocks for ${current}")
      endif()
      list(APPEND names ${current})
      set(notice_${current} "")
    elseif(current AND line MATCHES "^  - .*\\(([^()]*)\\)$")
      string(REPLACE " " ";" files "${CMAKE_MATCH_1}")
      list(APPEND notice_${current} ${files})
    elseif(current AND line MATCHES "^  - ")
      message(FATAL_ERROR "NOTICE, ${current}: no files in parentheses at "
        "the end of '${line}'")
    else()
      set(current "")
    endif()
  endforeach()
  foreach(name ${names})
    list(SORT notice_${name})
    set(notice_${name} ${notice_${name}} PARENT_SCOPE)
  endforeach()
  set(${names_out} ${names} PARENT_SCOPE)
endfunction()

# map_inputs(MAP OUT): the names of the files from outside the source and
# build folders that the link took code from, sorted, each once. Only the
# list of archive members pulled in starts a line with an archive's path
# and its member in parentheses; every file given to the link has a LOAD
# line, an archive too, whether members came from it or not. Relative
# paths are the build folder's; link-time optimisation's objects
# (ccXXXXXX.ltrans0.ltrans.o in the temporary folder) are our code,
# compiled anew.
function(map_inputs map out)
  if(NOT EXISTS ${map})
    message(FATAL_ERROR "${map} does not exist: build first")
  endif()
  file(STRINGS ${map} lines REGEX "^(/[^ (]*\\.a\\(|LOAD /)")
  set(inputs "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(/[^ (]*\\.a)\\(")
      set(path ${CMAKE_MATCH_1})
    elseif(line MATCHES "^LOAD (/.*)$")
      set(path ${CMAKE_MATCH_1})
      if(path MATCHES "\\.a$" OR path MATCHES "\\.ltrans[0-9]*\\.ltrans\\.o$")
        continue()
      endif()
    else()
      continue()  # the rest of a line that held a ";" (a list separator)
    endif()
    get_filename_component(path ${path} ABSOLUTE)
    string(FIND "${path}" "${SOURCE_DIR}/" in_source)
    string(FIND "${path}" "${BUILD_DIR}/" in_build)
    if(NOT in_source EQUAL 0 AND NOT in_build EQUAL 0)
      get_filename_component(name ${path} NAME)
      list(APPEND inputs ${name})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES inputs)
  list(SORT inputs)
  set(${out} ${inputs} PARENT_SCOPE)
endfunction()

notice_blocks(deliverables)
if(NOT deliverables)
  message(FATAL_ERROR "NOTICE has no block 'File: <name>'")
endif()
set(faults "")
set(mapped "")
foreach(pair ${maps})
  string(FIND "${pair}" "=" at)
  string(SUBSTRING "${pair}" 0 ${at} name)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${pair}" ${at} -1 map)
  list(APPEND mapped ${name})
  if(NOT name IN_LIST deliverables)
    list(APPEND faults "${name}: NOTICE has no block for it")
    continue()
  endif()
  map_inputs(${map} inputs)
  list(JOIN inputs " " inputs_text)
  message(STATUS "${name}: ${inputs_text}")
  foreach(input ${inputs})
    if(NOT input IN_LIST notice_${name})
      list(APPEND faults "${name}: its link took ${input}, NOTICE does not name it")
    endif()
  endforeach()
  foreach(named ${notice_${name}})
    if(NOT named IN_LIST inputs)
      list(APPEND faults "${name}: NOTICE names ${named}, its link did not take it")
    endif()
  endforeach()
endforeach()
foreach(name ${deliverables})
  if(name IN_LIST mapped)
    continue()
  elseif(UNCHECKED)
    message(STATUS "${name}: not checked: ${UNCHECKED}")
  else()
    list(APPEND faults "${name}: no link map given")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "NOTICE differs from the link maps:\n  ${text}")
endif()
