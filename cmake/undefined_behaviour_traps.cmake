# KILN_TRAP_UNDEFINED_BEHAVIOUR: every target built with kiln_options checks
# for undefined behaviour (Clang's -fsanitize=undefined) and ends at once on
# a trap instruction where it finds some: no sanitizer runtime is linked, so
# the checks run under Wine, in the DLL without a C runtime, and on the host.
# Included by both builds after kiln_options is declared.
option(KILN_TRAP_UNDEFINED_BEHAVIOUR
  "Trap undefined behaviour (Clang only; no runtime needed)" OFF)
if(KILN_TRAP_UNDEFINED_BEHAVIOUR)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KILN_TRAP_UNDEFINED_BEHAVIOUR needs Clang, "
      "this build has ${CMAKE_CXX_COMPILER_ID}")
  endif()
  target_compile_options(kiln_options INTERFACE
    -fsanitize=undefined -fsanitize-trap=undefined)
endif()
