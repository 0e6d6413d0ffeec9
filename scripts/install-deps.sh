#!/usr/bin/env bash
# Installs with apt-get what one of the README's commands needs and the
# machine lacks: `build` for scripts/build.sh (the deliverables and the
# demonstration), `test` for scripts/test.sh (that and the test suite). Each
# package is checked by the file that the build or the tests use, so a machine
# that has everything runs no apt-get, as root or not. Safe to run twice;
# asks nothing.
#
# usage: install-deps.sh build|test
set -euo pipefail

case ${1-} in
  build | test) command=$1 ;;
  *)
    echo "usage: $0 build|test" >&2
    exit 2
    ;;
esac

packages=()
# need build|test FILE PACKAGE: PACKAGE is missing when FILE (an absolute
# path, or a program looked up on PATH) is not there.
need() {
  [[ $1 == test && $command == build ]] && return
  if [[ $2 == /* ]]; then
    [[ -e $2 ]] && return
  else
    command -v "$2" >/dev/null 2>&1 && return
  fi
  packages+=("$3")
}
# The build command: the deliverables, built and run under Wine.
need build cmake cmake
need build ninja ninja-build  # the presets' generator
need build g++ g++  # launcher-maker is also built for the Linux host
need build git git  # launcher-maker --version names the commit it is built from
# The Windows compilers; they bring the C compiler and windres with them.
need build x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
# Both builds add its sources as they are configured, tests or not.
need build /usr/src/googletest/CMakeLists.txt googletest
need build wine wine  # wine, wineserver and wineboot on PATH
# The 64-bit loader that wine runs; the package puts no wine64 on PATH.
need build /usr/lib/wine/wine64 wine64
# The test command adds what its host tests run.
need test java default-jre-headless  # a real reader of the classpath file
need test osslsigncode osslsigncode  # signs copies in the signed-copy test
need test openssl openssl  # makes that test's throw-away certificate
need test file file  # tells that the Linux launcher-maker is linked statically
# The test command's second build: Clang and lld for Windows and the host.
need test clang++ clang
need test ld.lld lld
need test llvm-ar llvm  # the archiver that indexes link-time-optimised objects
# The fuzz targets (scripts/fuzz-smoke.sh): Clang's libFuzzer and sanitizer
# runtimes.
need test /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a \
  libclang-rt-14-dev

[[ ${#packages[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $EUID -ne 0 ]]; then
  # Not root: only a sudo that needs no password will do, as nothing here
  # may ask (-n fails instead of prompting, with or without a terminal).
  if ! command -v sudo >/dev/null 2>&1 || ! sudo -n true 2>/dev/null; then
    echo "$0: no root and no sudo without a password; as root run:" \
      "apt-get update && apt-get install ${packages[*]}" >&2
    exit 1
  fi
  sudo=(sudo -n)
fi

# Another apt-get (or an unattended upgrade) may hold the package locks for a
# while: wait for it rather than fail.
lock_wait=300
# env: sudo would drop the variables. Messages in C, as update's are read.
apt_get() {
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive LC_ALL=C apt-get \
    -o "DPkg::Lock::Timeout=$lock_wait" "$@"
}

# The timeout covers dpkg's locks only: update fails at once while another
# apt-get holds the lists' lock, so it is tried again until the same deadline.
update_package_lists() {
  local deadline=$((SECONDS + lock_wait)) errors
  while ! errors=$(apt_get update -q 2>&1 >&3); do
    echo "$errors" >&2
    if [[ $errors != *"Could not get lock"* ]] || ((SECONDS >= deadline)); then
      return 1
    fi
    echo "Waiting for the package lists' lock..."
    sleep 3
  done 3>&1
  [[ -z $errors ]] || echo "$errors" >&2
}

echo "Installing: ${packages[*]}"
update_package_lists
apt_get install -y -q --no-install-recommends "${packages[@]}"
