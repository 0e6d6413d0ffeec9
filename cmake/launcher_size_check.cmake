# Installs the build into a scratch folder and holds its launcher.exe to the
# budget: the file may not be larger than BUDGET bytes; a failure names each
# section with its bytes in the file and in memory. Then reads the launcher's
# link map (GNU ld's or lld's): the launcher has a start-up of its own
# (launcher/startup.cc), and nothing of the runtime's start-up may be linked
# again, neither its files nor what only they would run (static
# constructors, initialiser tables, thread-local storage).
#   cmake -DBUILD_DIR=<dir> -DMAP=<launcher's link map> [-DBUDGET=<bytes>]
#         -P launcher_size_check.cmake
# Without BUDGET the size is shown, not judged (a build that dist/ does not
# come from).
cmake_minimum_required(VERSION 3.20)
foreach(var BUILD_DIR MAP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/pe_headers.cmake)

# The name of the section whose header is at OFFSET: up to 8 bytes, padded
# with NULs.
function(section_name file offset out)
  file(READ ${file} hex OFFSET ${offset} LIMIT 8 HEX)
  string(REGEX REPLACE "(00)+$" "" hex "${hex}")
  set(name "")
  string(LENGTH "${hex}" digits)
  foreach(at RANGE 0 ${digits} 2)
    if(at LESS digits)
      string(SUBSTRING "${hex}" ${at} 2 byte)
      math(EXPR code "0x${byte}")
      string(ASCII ${code} char)
      string(APPEND name "${char}")
    endif()
  endforeach()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# The section table as lines "name: N bytes in the file, M in memory".
function(section_lines file out)
  pe_layout(${file} pe optional directories sections)
  list(GET sections 0 table)
  list(GET sections 1 count)
  math(EXPR headers_end "${table} + 40 * ${count}")
  read_uint(${file} "${optional} + 60" 4 headers_size)
  set(lines "headers: ${headers_size} bytes in the file (the table ends at \
${headers_end})")
  foreach(i RANGE 1 ${count})
    math(EXPR header "${table} + 40 * (${i} - 1)")
    section_name(${file} ${header} name)
    read_uint(${file} "${header} + 8" 4 virtual_size)
    read_uint(${file} "${header} + 16" 4 raw_size)
    list(APPEND lines "${name}: ${raw_size} bytes in the file, \
${virtual_size} in memory")
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

set(faults "")

set(scratch ${BUILD_DIR}/launcher_size_check)
installed_deliverables(${BUILD_DIR} ${scratch} deliverables)
set(launcher ${scratch}/launcher.exe)
if(NOT EXISTS ${launcher})
  message(FATAL_ERROR "the install holds no launcher.exe")
endif()
file(SIZE ${launcher} size)
section_lines(${launcher} sections)
list(JOIN sections "\n  " sections_text)
if(DEFINED BUDGET)
  message(STATUS "launcher.exe: ${size} bytes of at most ${BUDGET}")
  if(size GREATER BUDGET)
    math(EXPR over "${size} - ${BUDGET}")
    list(APPEND faults "launcher.exe is ${size} bytes, ${over} over its \
budget of ${BUDGET} (KILN_LAUNCHER_BUDGET):\n  ${sections_text}")
  endif()
else()
  message(STATUS "launcher.exe: ${size} bytes (no budget for this build)")
endif()
message(STATUS "  ${sections_text}")

# The map. GNU ld names an archive member as archive(member) and a file
# loaded whole on a LOAD line; lld names members alone, as
# "member:(section)". The runtime's start-up files are crt2*.o, crtbegin*.o
# and crtend*.o, and every member of libmingw32.a is named lib64_libmingw32_a-.
if(NOT EXISTS ${MAP})
  message(FATAL_ERROR "${MAP} does not exist: build first")
endif()
file(STRINGS ${MAP} lines)
set(startup_files "")
set(startup_sections "")
foreach(line IN LISTS lines)
  if(line MATCHES "(^|[/ (])((crt2[a-z]*|crtbegin[a-zA-Z]*|crtend)\\.o|lib64_libmingw32_a-[^ ():]*)")
    list(APPEND startup_files ${CMAKE_MATCH_2})
  endif()
  # An input section of its own: GNU ld's " .ctors 0x... 0x8 file" with a
  # size other than 0, lld's "file:(.ctors)".
  if(line MATCHES "^ (\\.ctors|\\.dtors|\\.CRT\\$X[A-Z]*|\\.tls[$A-Z]*)[. 0-9]* +0x[0-9a-f]+ +0x([0-9a-f]+) (.*)$")
    set(section "${CMAKE_MATCH_1} of ${CMAKE_MATCH_3}")
    if(NOT CMAKE_MATCH_2 MATCHES "^0+$")
      list(APPEND startup_sections "${section}")
    endif()
  elseif(line MATCHES "([^ ]+):\\((\\.ctors|\\.dtors|\\.CRT\\$X[A-Z]*|\\.tls[$A-Z]*)[.0-9]*\\)")
    list(APPEND startup_sections "${CMAKE_MATCH_2} of ${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES startup_files)
list(REMOVE_DUPLICATES startup_sections)
foreach(file ${startup_files})
  list(APPEND faults "the link took ${file} of the runtime's start-up \
(launcher/startup.cc replaces it)")
endforeach()
foreach(section ${startup_sections})
  list(APPEND faults "the link holds ${section}, which the launcher's \
start-up would never run")
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${text}")
endif()
