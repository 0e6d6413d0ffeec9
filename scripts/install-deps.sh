#!/usr/bin/env bash
# Installs with apt-get whatever the build and the tests need and the machine
# lacks. Safe to run twice; asks nothing.
set -euo pipefail

packages=()
need() {  # need COMMAND-OR-PATH PACKAGE
  if [[ $1 == /* ]]; then [[ -e $1 ]] || packages+=("$2")
  else command -v "$1" >/dev/null 2>&1 || packages+=("$2"); fi
}
need cmake cmake
need g++ g++  # the maker tool is also built for the Linux host
need ninja ninja-build
need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
need clang++ clang  # the test command's second compiler, for Windows and host
need ld.lld lld  # its linker
need llvm-ar llvm  # its archiver, which indexes link-time-optimised objects
need wine64 wine64
need wine wine
need /usr/src/googletest/CMakeLists.txt googletest
need java default-jre-headless  # a real reader of the classpath file
need osslsigncode osslsigncode  # signs copies in the signed-copy test
need openssl openssl  # makes that test's throw-away certificate

[[ ${#packages[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  # Not root: only a sudo that needs no password will do, as nothing here
  # may ask (-n fails instead of prompting, with or without a terminal).
  if ! command -v sudo >/dev/null 2>&1 || ! sudo -n true 2>/dev/null; then
    echo "$0: no root and no sudo without a password; as root run:" \
      "apt-get install ${packages[*]}" >&2
    exit 1
  fi
  sudo=(sudo -n)
fi
echo "Installing: ${packages[*]}"
"${sudo[@]}" apt-get update -q
# env: sudo would drop the variable.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
  --no-install-recommends "${packages[@]}"
