#!/bin/sh
# Signed launcher copies start exactly like the unsigned copy they were made
# from: real Authenticode signatures (osslsigncode, a throw-away self-signed
# certificate), the copies started under Wine with the recorder as their
# bash. Copies of every size modulo 8 are signed, so every padding that
# signing puts in front of the certificate table is read through.
#
# usage: signed_copies_host_test.sh WINE_RUN MAKER LAUNCHER RECORDER WORK_DIR
set -eu
wine_run=$1
maker=$2
launcher=$3
recorder=$4
work=$5

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in openssl osslsigncode; do
  command -v "$tool" >/dev/null 2>&1 ||
    fail "no $tool on PATH (scripts/install-deps.sh installs it)"
done

rm -rf "$work"
mkdir -p "$work/runfiles/ws" "$work/unsigned" "$work/signed"
cd "$work"
: >runfiles/ws/run.sh
# Wine maps the drive Z: to the Linux root.
windows() { printf 'Z:%s' "$1" | tr / '\\'; }

openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem \
  -days 2 -subj /CN=kiln-signing-test >openssl.log 2>&1 ||
  { cat openssl.log >&2; fail "openssl could not make a certificate"; }

entries="binary_type=Bash workspace_name=ws symlink_runfiles_enabled=0
bash_bin_path=$(windows "$recorder") bash_file_rlocationpath=ws/run.sh"

# The maker's copy; its size is a multiple of 8.
# shellcheck disable=SC2086
"$maker" write -l "$launcher" -o unsigned/maker.exe $entries
[ $(($(wc -c <unsigned/maker.exe) % 8)) -eq 0 ] ||
  fail "launcher-maker wrote a copy whose size is not a multiple of 8"

# Copies appended by hand, one for each size modulo 8: the block, then its
# length as 8 little-endian bytes.
length_field() {
  n=$1
  for _ in 1 2 3 4 5 6 7 8; do
    printf "\\$(printf %03o $((n % 256)))"
    n=$((n / 256))
  done
}
filler=
for rest in 1 2 3 4 5 6 7 0; do
  while :; do
    # shellcheck disable=SC2086
    printf '%s\0' $entries "x=$filler" >block.bin
    size=$(($(wc -c <"$launcher") + $(wc -c <block.bin) + 8))
    [ $((size % 8)) -eq "$rest" ] && break
    filler="${filler}x"
  done
  { cat "$launcher" block.bin; length_field "$(wc -c <block.bin)"; } \
    >"unsigned/rest$rest.exe"
done

sign() {  # sign FILE SIGNED
  osslsigncode sign -certs cert.pem -key key.pem -n "kiln test" \
    -in "$1" -out "$2" >sign.log 2>&1 ||
    { cat sign.log >&2; fail "osslsigncode could not sign $1"; }
}
verify() {  # verify SIGNED
  osslsigncode verify -CAfile cert.pem -in "$1" >verify.log 2>&1 ||
    { cat verify.log >&2; fail "the signature of $1 does not verify"; }
}

launch() {  # launch COPY NAME: the run's exit code, output and record
  # Under load Wine's CreateProcessW now and then fails with 1359, which
  # Windows does not do: a run that met it is tried once more, and says so.
  for try in 1 2; do
    rm -f "$2.record"
    KILN_RECORD_FILE=$(windows "$work/$2.record") KILN_RECORD_EXIT_CODE=42 \
      RUNFILES_DIR=$(windows "$work/runfiles") \
      "$wine_run" "$1" one "two words" >"$2.out" 2>"$2.err" && code=0 || code=$?
    if [ "$try" = 2 ] || ! grep -q '(error: 1359)' "$2.err"; then break; fi
    echo "[ RETRY    ] Wine failed the start of $1's child with error 1359," \
      "once more" >&2
  done
  echo "exit code $code" >>"$2.out"
}
launch unsigned/maker.exe unsigned
[ -s unsigned.record ] || fail "the unsigned copy did not start the recorder"
grep -q 'exit code 42' unsigned.out ||
  fail "the unsigned copy did not pass on the recorder's exit code"
"$maker" show unsigned/maker.exe >unsigned.show

for copy in unsigned/*.exe; do
  name=$(basename "$copy" .exe)
  signed="signed/$name.exe"
  sign "$copy" "$signed"
  verify "$signed"
  padding=$(($(wc -c <"$signed") - $(wc -c <"$copy")))
  launch "$signed" "$name"
  for part in out err record; do
    cmp -s "unsigned.$part" "$name.$part" ||
      fail "$signed (signing added $padding bytes) starts unlike the" \
        "unsigned copy: its $part differs"
  done
  echo "$signed: signing added $padding bytes; starts like the unsigned copy"
done

"$maker" show signed/maker.exe >signed.show 2>signed.show-err ||
  { cat signed.show-err >&2; fail "launcher-maker show refuses a signed copy"; }
cmp -s unsigned.show signed.show ||
  fail "launcher-maker show reads other entries from the signed copy"
grep -q "note: signed/maker.exe is signed" signed.show-err ||
  fail "launcher-maker show does not say that the copy is signed"

# A signed launcher.exe makes the same copy as the unsigned one, and that
# copy takes a signature of its own.
sign "$launcher" signed-launcher.exe
# shellcheck disable=SC2086
"$maker" write -l signed-launcher.exe -o from-signed.exe $entries \
  2>from-signed.err ||
  { cat from-signed.err >&2; fail "launcher-maker refuses a signed launcher"; }
cmp -s unsigned/maker.exe from-signed.exe ||
  fail "the copy of the signed launcher differs from that of the unsigned one"
grep -q "note: signed-launcher.exe is signed: the copy is made from its" \
  from-signed.err || fail "launcher-maker does not say that it unsigned"
sign from-signed.exe from-signed-signed.exe
verify from-signed-signed.exe
echo "signed launcher.exe: its copy is the unsigned launcher's, and signs"

# Bytes appended after signing: the table no longer ends the file, so the
# last 8 bytes are read as the length field, as in any unsigned file.
{ cat signed/maker.exe; printf 'junkjunk'; } >appended.exe
launch appended.exe appended
grep -q 'exit code 1$' appended.out ||
  fail "a copy with bytes after its signature did not end with exit code 1"
grep -q 'LAUNCHER ERROR: Launch data is invalid: its length' appended.err ||
  { cat appended.err >&2; fail "a copy with bytes after its signature" \
    "did not report its length field as invalid"; }
echo "bytes appended after signing: $(head -n 1 appended.err)"

# The diagnostics trace names where the launch data lies and whether the copy
# is signed: the same bytes at the same offset in both copies.
traced_launch_data() {
  for _ in 1 2 3 4 5; do
    KILN_LAUNCHER_DEBUG=1 "$wine_run" "$1" --print_launcher_command \
      >/dev/null 2>"$2.trace" || true
    grep -q '(error: 1359)' "$2.trace" || break
  done
  sed -n 's/^LAUNCHER DEBUG: launch data: \(.*\)\r$/\1/p' "$2.trace"
}
unsigned_data=$(traced_launch_data unsigned/maker.exe unsigned)
signed_data=$(traced_launch_data signed/maker.exe signed)
case $unsigned_data in
*", unsigned copy") ;;
*) fail "the trace of the unsigned copy says: '$unsigned_data'" ;;
esac
[ "$signed_data" = "${unsigned_data%, unsigned copy}, signed copy" ] ||
  fail "the trace of the signed copy says '$signed_data'," \
    "the unsigned copy's '$unsigned_data'"
echo "traced launch data: $signed_data"
