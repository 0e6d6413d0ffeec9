# Builds a target that must not link, and checks that the linker refused it
# for want of each of the symbols named: a test that a target's link options
# leave these symbols undefined.
#   cmake -DBUILD_DIR=<dir> -DTARGET=<target> "-DSYMBOLS=<a;b>"
#         -P link_fails.cmake
cmake_minimum_required(VERSION 3.20)
foreach(var BUILD_DIR TARGET SYMBOLS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR}
  --target ${TARGET} RESULT_VARIABLE result
  OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "${TARGET} linked, though it calls ${SYMBOLS}")
endif()
# GNU ld: "undefined reference to `memcpy'"; lld: "undefined symbol: memcpy".
foreach(symbol ${SYMBOLS})
  if(NOT output MATCHES "undefined (reference to `|symbol: )${symbol}")
    message(FATAL_ERROR "${TARGET} did not fail for want of ${symbol}:\n"
      "${output}")
  endif()
endforeach()
