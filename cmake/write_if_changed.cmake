# write_if_changed(FILE CONTENT): writes CONTENT to FILE unless FILE holds it
# already, so that what depends on a generated header is built again only
# when the header's content changes.
function(write_if_changed file content)
  if(EXISTS ${file})
    file(READ ${file} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${file} "${content}")
  endif()
endfunction()
