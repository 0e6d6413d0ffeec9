# Every clean build of one commit gives the same bytes, whatever folder, user
# or time it runs in: build caches key on the launcher's bytes, and a file
# must not carry the build machine's paths to its users.
#
# Source file names that reach a binary (__FILE__) are written relative to
# the repository, as `util/logging.cc`.
get_filename_component(kiln_repository ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${kiln_repository}/=>")

# The linker stamps a PE file with the time of the link (file header, export
# directory) unless told otherwise. The stamp is SOURCE_DATE_EPOCH as it was
# when the build was configured, else zero; the checksum then follows from
# the bytes.
if(WIN32)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(KILN_PE_TIME_STAMP $ENV{SOURCE_DATE_EPOCH})
    if(NOT KILN_PE_TIME_STAMP MATCHES "^[0-9]+$"
       OR KILN_PE_TIME_STAMP GREATER 4294967295)
      message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${KILN_PE_TIME_STAMP}', "
        "not a count of seconds that fits a PE time stamp (32 bits)")
    endif()
    # The linker reads the variable itself, at link time.
    foreach(lang C CXX)
      set(CMAKE_${lang}_LINKER_LAUNCHER
        ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${KILN_PE_TIME_STAMP})
    endforeach()
  else()
    set(KILN_PE_TIME_STAMP 0)
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
endif()
