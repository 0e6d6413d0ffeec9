#!/usr/bin/env bash
# The demonstration: launcher copies for the programs in examples/, made with
# launcher-maker from dist/, run under Wine. Expects scripts/build.sh to have
# run. Shares the build's Wine prefix with a test run at the same time.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/utf8-locale.sh

root=$(pwd)
out=build/demo
maker=dist/launcher-maker
rm -rf "$out"
mkdir -p "$out"

# Wine shows the Linux root as drive Z:.
windows_path() { local p="Z:$1"; echo "${p//\//\\}"; }

# Stops the server only if no test run uses it (see cmake/wineserver.in).
build/wineserver start
trap 'build/wineserver stop' EXIT
show() {
  echo
  echo "\$ wine $*"
  build/wine-run "$@" || echo "(exit code $?)"
}

# A Python program whose runfiles are listed in a MANIFEST beside the copy.
"$maker" write -o "$out/hello_python.exe" \
  binary_type=Python workspace_name=examples symlink_runfiles_enabled=0 \
  python_bin_path=python python_file_short_path=hello_python/hello.py
echo "examples/hello_python/hello.py $(windows_path "$root/examples/hello_python/hello.py")" \
  >"$out/hello_python.exe.runfiles_manifest"

# A Bash program whose runfiles are a directory beside the copy.
"$maker" write -o "$out/hello_bash.exe" \
  binary_type=Bash workspace_name=examples symlink_runfiles_enabled=1 \
  bash_bin_path=bash bash_file_rlocationpath=examples/hello_bash/hello.sh
mkdir -p "$out/hello_bash.exe.runfiles/examples/hello_bash"
cp examples/hello_bash/hello.sh "$out/hello_bash.exe.runfiles/examples/hello_bash/"

echo "The commands the two copies would run:"
show "$out/hello_python.exe" --print_launcher_command "an argument" second
show "$out/hello_bash.exe" --print_launcher_command "an argument" second

# A real launch: a Windows program of this repository as the interpreter.
"$maker" write -o "$out/hello_echo.exe" \
  binary_type=Python workspace_name=examples symlink_runfiles_enabled=0 \
  "python_bin_path=$(windows_path "$root/build/examples/echo_interpreter.exe")" \
  python_file_short_path=hello_python/hello.py
cp "$out/hello_python.exe.runfiles_manifest" "$out/hello_echo.exe.runfiles_manifest"
echo
echo "A real launch, with examples/echo_interpreter standing in for python.exe:"
set +e
build/wine-run "$out/hello_echo.exe" "an argument" second
code=$?
set -e
echo "hello_echo.exe exited with code $code: the exit code of its child."
