#!/bin/sh
# cmake/wine-test-run, ctest's way of starting a test program, with a
# stand-in wine-run that plays each case: a program that ends in silence
# with a failure runs once more, and only once; one that printed anything,
# or succeeded, runs once, with its status and output as they were.
#
# usage: wine_test_run_host_test.sh WINE_TEST_RUN_IN WORK_DIR
set -u
template=$1
work=$2

rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

script="$work/wine-test-run"
sed -e "s|@CMAKE_BINARY_DIR@|$work|g" "$template" >"$script"
chmod +x "$script"

# The stand-in plays, on its Nth start, the Nth of the words in $work/plan:
# silent:S ends with status S and no output, loud:S prints its arguments
# and a line on standard error, then ends with S.
cat >"$work/wine-run" <<'STANDIN'
#!/bin/sh
work=$(dirname "$0")
echo start >>"$work/starts"
n=$(wc -l <"$work/starts")
play=$(cut -d' ' -f"$n" "$work/plan")
case $play in
  silent:*) exit "${play#silent:}" ;;
  loud:*)
    printf '[%s]' "$@"
    echo
    echo "on stderr" >&2
    exit "${play#loud:}"
    ;;
esac
STANDIN
chmod +x "$work/wine-run"

# check NAME PLAN STATUS STARTS RETRIED: runs the script with the stand-in
# playing PLAN; it must end with STATUS after STARTS starts, with a retry
# line or not (RETRIED yes|no), and pass on the output of the start that
# counts.
check() {
  echo "$2" >"$work/plan"
  rm -f "$work/starts"
  "$script" 'prog ram.exe' '' 'a  b' >"$work/out" 2>"$work/err"
  status=$?
  starts=$(wc -l <"$work/starts")
  [ "$status" = "$3" ] || fail "$1: status $status, expected $3"
  [ "$starts" = "$4" ] || fail "$1: $starts starts, expected $4"
  if grep -q '^\[ RETRY    \] Wine ended prog ram.exe with status' "$work/out"; then
    [ "$5" = yes ] || fail "$1: a retry line, and no retry was due"
  else
    [ "$5" = no ] || fail "$1: no retry line"
  fi
  case $2 in
    *loud*)
      grep -qx '\[prog ram.exe\]\[\]\[a  b\]' "$work/out" ||
        fail "$1: the program's arguments are not passed on as they were"
      grep -qx 'on stderr' "$work/out" ||
        fail "$1: standard error is not passed on"
      ;;
  esac
}

check "success" "loud:0" 0 1 no
check "a failure that printed" "loud:1" 1 1 no
check "silent success" "silent:0" 0 1 no
check "silent end, then success" "silent:5 loud:0" 0 2 yes
check "silent end, then a failure that printed" "silent:5 loud:3" 3 2 yes
check "silent end twice" "silent:5 silent:6" 6 2 yes
check "a crash code" "silent:255 silent:255" 255 2 yes

[ "$failures" -eq 0 ] || exit 1
echo "wine_test_run_host_test: passed"
