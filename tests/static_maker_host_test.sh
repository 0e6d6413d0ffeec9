#!/bin/sh
# The Linux launcher-maker runs on any x86-64 Linux: `file` calls it a
# statically linked 64-bit x86-64 ELF program, ldd finds nothing for the
# dynamic loader in it, and it runs with an empty environment, a write and
# a show of a copy too.
#
# usage: static_maker_host_test.sh TOOL LAUNCHER WORK_DIR
set -eu
tool=$1 launcher=$2 work=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ -x "$tool" ] || fail "$tool is no program"
rm -rf "$work"
mkdir -p "$work"

description=$(file -b "$tool")
echo "file: $description"
case $description in
  "ELF 64-bit "*", x86-64, "*) ;;
  *) fail "file does not call it a 64-bit x86-64 ELF file" ;;
esac
case $description in
  *", statically linked, "* | *", statically linked") ;;
  *) fail "file does not call it statically linked" ;;
esac

# ldd says so, and fails, for a program that the dynamic loader does not
# start.
loaded=$(ldd "$tool" 2>&1) || true
echo "ldd: $loaded"
case $loaded in
  *"not a dynamic executable"*) ;;
  *) fail "ldd lists libraries that it needs" ;;
esac

env -i "$tool" --version >"$work/version" 2>&1 ||
  { cat "$work/version" >&2; fail "--version fails with an empty environment"; }
[ -s "$work/version" ] || fail "--version prints nothing"

env -i "$tool" write --launcher "$launcher" --output "$work/copy.exe" \
  binary_type=Bash workspace_name=ws symlink_runfiles_enabled=0 \
  bash_bin_path=C:/tools/bash.exe bash_file_rlocationpath=ws/hello.sh \
  >"$work/write" 2>&1 ||
  { cat "$work/write" >&2; fail "write fails with an empty environment"; }
env -i "$tool" show "$work/copy.exe" >"$work/show" 2>&1 ||
  { cat "$work/show" >&2; fail "show fails with an empty environment"; }
grep -qx "bash_file_rlocationpath=ws/hello.sh" "$work/show" ||
  { cat "$work/show" >&2; fail "show does not print the entry written"; }
echo "runs with an empty environment: --version, write, show"
