#!/bin/sh
# cmake/wineserver, the persistent wineserver shared by a test run and a
# demonstration, with stand-ins for wineserver, wineboot and wine on PATH:
# the server stays while any caller that started it still needs it, a caller
# that is gone no longer counts, and a server started by hand is never
# stopped by it.
#
# usage: wineserver_host_test.sh WINESERVER_IN SOURCE_DIR WORK_DIR
set -u
template=$1
source_dir=$2
work=$3

rm -rf "$work"
mkdir -p "$work/bin" "$work/prefix"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The script as the build configures it, for a prefix of its own.
script="$work/wineserver"
sed -e "s|@PROJECT_SOURCE_DIR@|$source_dir|g" \
  -e "s|@KILN_WINEPREFIX@|$work/prefix|g" \
  -e "s|@KILN_WINESERVER_STATE@|$work/state|g" "$template" >"$script"
chmod +x "$script"

# The stand-in server of a prefix is a file: -p makes it (exit 2 when it is
# there already, as wineserver does), -k removes it and logs the stop.
cat >"$work/bin/wineserver" <<'STANDIN'
#!/bin/sh
server="${WINEPREFIX:?}/server.running"
case "$1" in
  -p) [ -e "$server" ] && exit 2; : >"$server" ;;
  -k) [ -e "$server" ] || exit 1; rm -f "$server"; echo stop >>"$WINEPREFIX/stops" ;;
esac
STANDIN
printf '#!/bin/sh\nexit 0\n' >"$work/bin/wineboot"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/wine"
chmod +x "$work/bin/"*
PATH="$work/bin:$PATH"
export PATH

server_runs() { [ -e "$work/prefix/server.running" ]; }

# Waits at most 10 s for a file.
wait_for() {
  tries=0
  while [ ! -e "$1" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 200 ] || return 1
    sleep 0.05
  done
}

# A caller is a process of its own, as ctest and a demonstration are: it
# starts the server, waits until it is told to go on, and stops it.
start_caller() {
  mkfifo "$work/$1.go"
  # shellcheck disable=SC2016
  sh -c '"$1" start >"$2.out" 2>&1; echo $? >"$2.started"
    read -r _ <"$2.go"; "$1" stop >>"$2.out" 2>&1; echo $? >"$2.stopped"' \
    sh "$script" "$work/$1" &
  eval "pid_$1=\$!"
  wait_for "$work/$1.started" || fail "$1 did not start"
  [ "$(cat "$work/$1.started")" = 0 ] || fail "$1 start: $(cat "$work/$1.out")"
}
stop_caller() {
  echo go >"$work/$1.go"
  wait_for "$work/$1.stopped" || fail "$1 did not stop"
  [ "$(cat "$work/$1.stopped")" = 0 ] || fail "$1 stop: $(cat "$work/$1.out")"
}
reset() {
  rm -rf "$work/state" "$work/prefix"/* "$work"/*.go "$work"/*.started \
    "$work"/*.stopped "$work"/*.out
}

# Two callers: the first to leave leaves the server to the other.
start_caller a
server_runs || fail "two callers: the first start started no server"
start_caller b
stop_caller a
server_runs || fail "two callers: the first stop stopped the server the other uses"
stop_caller b
server_runs && fail "two callers: the last stop left the server running"

# A caller that was killed before it stopped no longer counts.
reset
start_caller a
start_caller c
eval "kill -9 \$pid_c; wait \$pid_c" 2>/dev/null
stop_caller a
server_runs && fail "killed caller: the server stays for a caller that is gone"

# A server started by hand is left alone, also by the last caller.
reset
WINEPREFIX="$work/prefix" wineserver -p
start_caller a
start_caller b
stop_caller b
stop_caller a
server_runs || fail "hand-started server: a caller stopped it"
[ -e "$work/prefix/stops" ] && fail "hand-started server: stopped $(wc -l <"$work/prefix/stops") times"

wait
[ "$failures" -eq 0 ] || exit 1
echo "all cases passed"
