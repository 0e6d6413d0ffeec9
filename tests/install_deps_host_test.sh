#!/bin/sh
# scripts/install-deps.sh on this machine, which has everything: for either
# README command it runs neither apt-get nor sudo, as root and as another
# user. With programs or files hidden, what is missing does reach apt-get:
# only the packages that the command needs, through sudo for a user who is
# not root, without questions, waiting for a busy package lock. apt-get and
# sudo are stubs first on PATH that record their calls; the real apt-get never
# runs.
#
# usage: install_deps_host_test.sh INSTALL_DEPS_SCRIPT
#
# The runs as another user (nobody) and with files hidden (in a mount
# namespace of their own) need root; without it they are skipped, and so is
# the latter where no private mount namespace can be made.
set -eu
script=$1

fail() {
  echo "FAIL: $*" >&2
  [ ! -s "$work/out" ] || { echo "its output:" >&2; cat "$work/out" >&2; }
  exit 1
}

# Another user must reach the script and the stubs: a folder in /tmp that all
# may read, not the build tree.
work=$(mktemp -d /tmp/kiln-install-deps.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$script" "$work/install-deps.sh"
calls=$work/calls
update_failure=$work/update-failure
: >"$update_failure"
chmod 666 "$update_failure"

stubs=$work/stubs
mkdir "$stubs"
# sudo marks what it runs, so that apt-get can tell how it was started.
cat >"$stubs/sudo" <<EOF
#!/bin/sh
echo "sudo \$*" >>'$calls'
[ "\$1" = -n ] && shift
KILN_STUB_STARTED_BY=sudo "\$@"
EOF
# One line a call: apt-get, how it was started, DEBIAN_FRONTEND, arguments.
# An update fails once with the message in $update_failure, if there is one.
cat >"$stubs/apt-get" <<EOF
#!/bin/sh
echo "apt-get \${KILN_STUB_STARTED_BY:-direct} \${DEBIAN_FRONTEND:--} \$*" \\
  >>'$calls'
case " \$* " in
  *" update "*)
    if [ -s '$update_failure' ]; then
      read -r message <'$update_failure'
      : >'$update_failure'
      echo "\$message" >&2
      exit 100
    fi
    ;;
esac
EOF
chmod 755 "$stubs/sudo" "$stubs/apt-get"
# The programs that the script starts itself when it installs.
for program in env sleep; do
  ln -s "$(command -v "$program")" "$stubs/$program"
done

cat >"$work/hide-files" <<'EOF'
#!/bin/sh
# hide-files COMMAND...: COMMAND with Wine's library folder and the
# googletest sources empty, in a mount namespace that nothing else sees.
exec unshare --mount sh -c 'mount -t tmpfs hidden /usr/lib/wine &&
  mount -t tmpfs hidden /usr/src/googletest && exec "$@"' sh "$@"
EOF
chmod 755 "$work/hide-files"

bash=$(command -v bash)
# run HOW MODE PATH: the script for MODE with PATH, started through HOW (none,
# setpriv or hide-files); its calls in $calls, its exit code in $code.
run() {
  how=$1 mode=$2 path=$3
  : >"$calls"
  chmod 666 "$calls"
  code=0
  # Without the caller's DEBIAN_FRONTEND: the script must set it itself.
  # shellcheck disable=SC2086
  $how env -u DEBIAN_FRONTEND PATH="$path" \
    "$bash" "$work/install-deps.sh" "$mode" >"$work/out" 2>&1 || code=$?
}

expect_no_calls() {  # expect_no_calls LABEL
  [ "$code" -eq 0 ] || fail "$1: exit code $code"
  [ ! -s "$calls" ] || fail "$1: apt-get or sudo was called:
$(cat "$calls")"
  echo "$1: no apt-get, no sudo"
}

# call ACTION PACKAGE...: an apt-get call as expect_calls reads it, one line:
# the action, then the packages sorted.
call() {
  printf '%s' "$1"
  shift
  # shellcheck disable=SC2046
  [ $# -eq 0 ] || printf ' %s' $(printf '%s\n' "$@" | sort)
  echo
}

# expect_calls LABEL CODE VIA <EXPECTED: the script exited with CODE after
# exactly the apt-get calls EXPECTED (as call prints them), each started VIA
# (sudo or direct), non-interactive and waiting a few minutes for a busy lock.
expect_calls() {
  label=$1 expected_code=$2 via=$3
  cat >"$work/expected"
  [ "$code" -eq "$expected_code" ] ||
    fail "$label: exit code $code, expected $expected_code"
  : >"$work/seen"
  set -f
  while read -r line; do
    # shellcheck disable=SC2086
    set -- $line
    if [ "$1" = sudo ]; then
      [ "$via" = sudo ] || fail "$label: sudo was called: $line"
      continue
    fi
    [ "$2" = "$via" ] || fail "$label: apt-get was started $2, not $via: $line"
    [ "$3" = noninteractive ] ||
      fail "$label: apt-get may ask questions (DEBIAN_FRONTEND=$3): $line"
    shift 3
    lock_wait=0 action='' packages=''
    while [ $# -gt 0 ]; do
      case $1 in
        -o)
          case $2 in DPkg::Lock::Timeout=*) lock_wait=${2#*=} ;; esac
          shift 2
          ;;
        -*) shift ;;
        *)
          if [ -z "$action" ]; then action=$1; else packages="$packages $1"; fi
          shift
          ;;
      esac
    done
    [ "$lock_wait" -ge 120 ] ||
      fail "$label: apt-get waits $lock_wait s for a busy lock: $line"
    # shellcheck disable=SC2086
    call "$action" $packages >>"$work/seen"
  done <"$calls"
  set +f
  diff -u "$work/expected" "$work/seen" >"$work/diff" ||
    fail "$label: the apt-get calls differ:
$(cat "$work/diff")"
  echo "$label: apt-get $(tr '\n' ';' <"$work/seen")"
}

build_programs="cmake ninja-build g++ git g++-mingw-w64-x86-64-posix wine"
test_programs="$build_programs default-jre-headless osslsigncode openssl file clang lld llvm"

me=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  other_user=nobody
  my_via=direct
else
  other_user=''
  my_via=sudo
  echo "not root: the runs as another user and with files hidden are skipped"
fi
for user in "$me" $other_user; do
  how='' via=$my_via
  if [ "$user" != "$me" ]; then
    how="setpriv --reuid=$(id -u nobody) --regid=$(id -g nobody) --clear-groups"
    via=sudo
  fi
  for mode in build test; do
    run "$how" "$mode" "$stubs:$PATH"
    expect_no_calls "$mode as $user, nothing missing"
    # Only the stubs on PATH: every program that the script looks up is gone.
    run "$how" "$mode" "$stubs"
    programs=$build_programs
    [ "$mode" = build ] || programs=$test_programs
    # shellcheck disable=SC2086
    expect_calls "$mode as $user, no programs" 0 "$via" <<EOF
$(call update)
$(call install $programs)
EOF
  done
done

# A private mount namespace needs root, and a root folder that is a mount
# point: a chroot's often is not.
if [ "$(id -u)" -eq 0 ]; then
  if unshare --mount true 2>"$work/out"; then
    run "$work/hide-files" build "$stubs:$PATH"
    expect_calls "build as root, no Wine loader or googletest sources" 0 \
      direct <<EOF
$(call update)
$(call install googletest wine64)
EOF
  else
    echo "no private mount namespace here ($(cat "$work/out")):" \
      "the run with files hidden is skipped"
  fi
fi

echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process" \
  "4242 (apt-get)" >"$update_failure"
run "" build "$stubs"
# shellcheck disable=SC2086
expect_calls "build, the lists' lock busy once" 0 "$my_via" <<EOF
$(call update)
$(call update)
$(call install $build_programs)
EOF
grep -q "Waiting for the package lists' lock" "$work/out" ||
  fail "the script did not say that it waits for the lists' lock"

echo "E: Some index files failed to download." >"$update_failure"
run "" build "$stubs"
[ "$code" -ne 0 ] || fail "a failed update did not fail the script"
expect_calls "build, the update failing otherwise" "$code" "$my_via" <<EOF
$(call update)
EOF
