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
need wine64 wine64
need wine wine
need /usr/src/googletest/CMakeLists.txt googletest
need java default-jre-headless  # a real reader of the classpath file
need osslsigncode osslsigncode  # signs copies in the signed-copy test
need openssl openssl  # makes that test's throw-away certificate

[[ ${#packages[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${packages[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q \
  --no-install-recommends "${packages[@]}"
