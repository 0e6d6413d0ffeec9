# GoogleTest and kiln_add_test, shared by the main build and the Linux host
# build of maker/host.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest
  EXCLUDE_FROM_ALL)

# kiln_add_test(NAME source... [LIBS lib...]): one test program, one ctest
# entry; in the Windows build it runs under Wine, and starts its death tests
# through tests/support/death_test_start.cc. Test programs find the built
# files through variables. The host build's entries are run by the main
# build, which names the programs itself.
function(kiln_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBS")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE kiln_options ${arg_LIBS}
    GTest::gmock_main)
  if(CMAKE_CROSSCOMPILING)
    target_link_libraries(${name} PRIVATE death_test_start)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine
      ENVIRONMENT "KILN_BUILD_DIR=${CMAKE_BINARY_DIR}")
  endif()
endfunction()
