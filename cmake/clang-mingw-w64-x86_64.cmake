# Cross build of the Windows x86-64 files with Clang and lld, against what the
# GCC cross toolchain installs (mingw-w64's headers and libraries, GCC's
# libstdc++ and libgcc, posix threads): a second compiler and linker for the
# same files, so that neither one's habits go unnoticed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kiln_target x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${kiln_target})
set(CMAKE_CXX_COMPILER_TARGET ${kiln_target})
set(CMAKE_RC_COMPILER ${kiln_target}-windres)
# lld finds an archive's members through its symbol index, which only LLVM's
# archiver writes for link-time-optimised objects (LLVM bitcode).
set(CMAKE_AR llvm-ar)
set(CMAKE_RANLIB llvm-ranlib)

# mingw-w64's headers and libraries; without a sysroot Clang also searches
# the Linux host's /usr/include.
set(CMAKE_SYSROOT /usr/${kiln_target})
# Clang 14 looks for GCC's files in a folder named by a version number and
# passes over Debian's "12-posix", so it is named here: libstdc++'s headers,
# and the folder of libstdc++, libgcc and libgcc_eh.
set(kiln_gcc_dir /usr/lib/gcc/${kiln_target}/12-posix)
# -femulated-tls: GCC's libstdc++ for mingw keeps its thread-locals emulated
# (__emutls_v.*), and code that reaches them must do so the same way; Clang
# uses the native ones unless told.
set(CMAKE_C_FLAGS_INIT "-femulated-tls")
# -fsized-deallocation: libstdc++ declares the sized operator delete only
# where the compiler has sized deallocation, which GCC turns on from C++14
# and Clang 14 leaves off.
set(CMAKE_CXX_FLAGS_INIT "-femulated-tls -fsized-deallocation \
-stdlib++-isystem ${kiln_gcc_dir}/include/c++ \
-stdlib++-isystem ${kiln_gcc_dir}/include/c++/${kiln_target}")
# lld, not the GNU linker that Clang calls otherwise. -pthread for programs:
# libstdc++ and libgcc's emulated thread-locals need winpthread, which GCC
# links by itself and Clang only when asked (the DLLs link no runtime).
set(kiln_link_flags "-fuse-ld=lld -L${kiln_gcc_dir}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${kiln_link_flags} -pthread")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${kiln_link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${kiln_link_flags}")

set(CMAKE_FIND_ROOT_PATH /usr/${kiln_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
