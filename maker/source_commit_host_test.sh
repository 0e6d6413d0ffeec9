#!/bin/sh
# The commit that launcher-maker --version names: maker/source_commit.cmake
# run on small checkouts (a commit, untracked and changed files, a folder
# inside another checkout, no commit yet, no git at all), and the built
# tool's line against this checkout.
#
# usage: source_commit_host_test.sh CMAKE SOURCE_COMMIT_SCRIPT TOOL SOURCE_DIR
set -eu
cmake=$1
script=$2
tool=$3
source=$4

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
command -v git >/dev/null || fail "git is not installed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
header=$work/source_commit.h

# The commit that the script writes for the folder $1, with PATH as $2.
stamp() {
  PATH=${2:-$PATH} "$cmake" -DSOURCE_DIR="$1" -DHEADER="$header" -P "$script"
  sed -n 's/^#define KILN_SOURCE_COMMIT "\(.*\)"$/\1/p' "$header"
}

expect() {
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}

repo=$work/repo
git init -q "$repo"
expect "no commit yet" "$(stamp "$repo")" unknown
echo one >"$repo/file"
git -C "$repo" add file
git -C "$repo" -c user.name=t -c user.email=t@example.com commit -qm one
head=$(git -C "$repo" rev-parse HEAD)
expect "a commit" "$(stamp "$repo")" "$head"
echo new >"$repo/untracked"
expect "an untracked file" "$(stamp "$repo")" "$head"
echo two >"$repo/file"
expect "a changed file" "$(stamp "$repo")" "$head-dirty"
mkdir "$repo/sources"
expect "a folder inside a checkout" "$(stamp "$repo/sources")" unknown
mkdir "$work/no-git"
expect "git missing" "$(stamp "$repo" "$work/no-git")" unknown

# The same commit again leaves the header as it was: nothing is rebuilt.
stamp "$repo" >/dev/null
touch -d @1 "$header"
stamp "$repo" >/dev/null
expect "the header's time after the same commit" "$(stat -c %Y "$header")" 1

expect "the tool's commit line" "$("$tool" --version | sed -n 2p)" \
  "commit $(stamp "$source")"
echo "source_commit_host_test: passed"
