# The tool's sources, shared by the Windows build (maker/CMakeLists.txt) and
# the Linux host build (maker/host/CMakeLists.txt). Both link core/, whose
# launch-data rules are the launcher's own.
set(KILN_MAKER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/display_text.cc
  ${CMAKE_CURRENT_LIST_DIR}/files.cc
  ${CMAKE_CURRENT_LIST_DIR}/launch_data_block.cc
  ${CMAKE_CURRENT_LIST_DIR}/launch_data_check.cc
  ${CMAKE_CURRENT_LIST_DIR}/launcher_image.cc
  ${CMAKE_CURRENT_LIST_DIR}/main.cc
)

# The tests that run the tool as a program, the same on both hosts; the test
# kit's tool_runner starts it the way each host can.
set(KILN_MAKER_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/launcher_maker_test.cc
)

# The usage page, kept once in USAGE.txt, becomes the text of --help in a
# generated header "maker/usage_text.h" under KILN_MAKER_GENERATED_DIR.
set(KILN_MAKER_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/USAGE.txt)
file(READ ${CMAKE_CURRENT_LIST_DIR}/USAGE.txt KILN_USAGE_PAGE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/usage_text.h.in
  ${KILN_MAKER_GENERATED_DIR}/maker/usage_text.h @ONLY)
