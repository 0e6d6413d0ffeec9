# The install's last step: SHA256SUMS in the installed folder, the SHA-256
# of every other file that this install put there, as sha256sum writes it
# ("<hash>  <name>", the name relative to the folder), in byte order of the
# names. `sha256sum -c SHA256SUMS` in a copy of the folder checks it; a user
# can pin the files by it. Run by cmake_install.cmake, which lists what it
# installed in CMAKE_INSTALL_MANIFEST_FILES (without DESTDIR).

# The prefix may be relative (--prefix dist), the manifest's paths are not.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(folder "$ENV{DESTDIR}${prefix}")
set(sums ${folder}/SHA256SUMS)
set(names "")
foreach(file ${CMAKE_INSTALL_MANIFEST_FILES})
  file(RELATIVE_PATH name ${prefix} ${file})
  if(NOT name STREQUAL "SHA256SUMS")
    list(APPEND names ${name})
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
set(text "")
foreach(name ${names})
  file(SHA256 ${folder}/${name} hash)
  string(APPEND text "${hash}  ${name}\n")
endforeach()
message(STATUS "Installing: ${sums}")
file(WRITE ${sums} "${text}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${prefix}/SHA256SUMS)
