# cmake -DCTEST=<ctest> -DBUILD_DIR=<dir> -P check.cmake: fails unless every
# ctest entry of the build has a TIMEOUT of at most `most_seconds`, so that a
# hang fails the run in minutes. A missing one is an entry that
# timeouts.cmake does not name (a new entry, or a typing error).
set(most_seconds 600)
execute_process(COMMAND ${CTEST} --show-only=json-v1
  WORKING_DIRECTORY ${BUILD_DIR}
  OUTPUT_VARIABLE json RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ctest --show-only failed: ${result}")
endif()
string(JSON count LENGTH "${json}" tests)
math(EXPR last "${count} - 1")
set(problems "")
foreach(i RANGE ${last})
  string(JSON name GET "${json}" tests ${i} name)
  set(timeout "")
  string(JSON properties ERROR_VARIABLE none GET "${json}" tests ${i}
    properties)
  if(NOT none)
    string(JSON property_count LENGTH "${properties}")
    math(EXPR last_property "${property_count} - 1")
    foreach(k RANGE ${last_property})
      string(JSON property GET "${properties}" ${k} name)
      if(property STREQUAL "TIMEOUT")
        string(JSON timeout GET "${properties}" ${k} value)
      endif()
    endforeach()
  endif()
  if(timeout STREQUAL "")
    list(APPEND problems "${name}: no time-out")
  elseif(timeout GREATER most_seconds)
    list(APPEND problems "${name}: ${timeout} s, more than ${most_seconds}")
  endif()
endforeach()
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "give each entry a time-out in "
    "cmake/test_timeouts/timeouts.cmake (a few times its slowest run on two "
    "cores):\n  ${text}")
endif()
message(STATUS "every entry has a time-out")
