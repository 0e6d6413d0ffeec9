# Installs the build into a scratch folder and checks its SHA256SUMS there:
# `sha256sum -c` passes, every line is in sha256sum's own form (64 hex
# digits, two spaces, a name relative to the folder), and the names are
# every other installed file, each once. The prefix is relative, as
# scripts/build.sh gives it (--prefix dist): run it in BUILD_DIR.
#   cmake -DBUILD_DIR=<dir> -P checksums_check.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT DEFINED BUILD_DIR)
  message(FATAL_ERROR "BUILD_DIR is not set")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/pe_headers.cmake)

# A script's current binary folder is the folder that it runs in.
if(NOT CMAKE_CURRENT_BINARY_DIR STREQUAL BUILD_DIR)
  message(FATAL_ERROR "run in ${BUILD_DIR}, not ${CMAKE_CURRENT_BINARY_DIR}")
endif()
set(scratch ${BUILD_DIR}/checksums_check)
installed_deliverables(${BUILD_DIR} checksums_check files)
set(installed "")
foreach(file ${files})
  file(RELATIVE_PATH name ${scratch} ${file})
  list(APPEND installed ${name})
endforeach()
list(REMOVE_ITEM installed SHA256SUMS)
if(NOT EXISTS ${scratch}/SHA256SUMS)
  message(FATAL_ERROR "the install put no SHA256SUMS into ${scratch}")
endif()

execute_process(COMMAND sha256sum --strict -c SHA256SUMS
  WORKING_DIRECTORY ${scratch} RESULT_VARIABLE result
  OUTPUT_VARIABLE out ERROR_VARIABLE out)
message(STATUS "sha256sum -c SHA256SUMS:\n${out}")
set(faults "")
if(NOT result EQUAL 0)
  list(APPEND faults "sha256sum -c SHA256SUMS failed (${result})")
endif()

file(READ ${scratch}/SHA256SUMS text)
if(NOT text MATCHES "\n$")
  list(APPEND faults "SHA256SUMS does not end with a line feed")
endif()
string(REGEX REPLACE "\n$" "" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(listed "")
foreach(line ${lines})
  # 64 hex digits, two spaces, and a plain relative name (sha256sum puts a
  # backslash first where it escapes one).
  string(REGEX MATCH "^[0-9a-f]+" hash "${line}")
  string(LENGTH "${hash}" digits)
  string(SUBSTRING "${line}" ${digits} -1 rest)
  if(digits EQUAL 64 AND rest MATCHES "^  ([^ /\\].*)$")
    set(name ${CMAKE_MATCH_1})
    if(name IN_LIST listed)
      list(APPEND faults "listed twice: ${name}")
    endif()
    list(APPEND listed ${name})
  else()
    list(APPEND faults "not a sha256sum line: '${line}'")
  endif()
endforeach()

foreach(name ${installed})
  if(NOT name IN_LIST listed)
    list(APPEND faults "installed, not listed: ${name}")
  endif()
endforeach()
foreach(name ${listed})
  if(NOT name IN_LIST installed)
    list(APPEND faults "listed, not installed: ${name}")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n  " faults_text)
  message(FATAL_ERROR "SHA256SUMS does not cover the install:\n  ${faults_text}")
endif()
list(LENGTH listed count)
message(STATUS "SHA256SUMS lists all ${count} other installed files")
