#!/bin/sh
# scripts/utf8-locale.sh, sourced under each kind of locale a caller may
# have: afterwards the character set is UTF-8, so that Wine can name files
# outside ASCII, and a caller's working UTF-8 locale is left as it was.
#
# usage: utf8_locale_host_test.sh UTF8_LOCALE_SH
set -u
script=$1
failures=0

# What the shell sees after sourcing the script with only the variables
# given (and PATH): the charmap, then LC_ALL, LC_CTYPE and LANG.
sourced() {
  # shellcheck disable=SC2016
  env -i PATH="$PATH" "$@" sh -c '. "$1" &&
    printf "%s LC_ALL=%s LC_CTYPE=%s LANG=%s" "$(locale charmap 2>/dev/null)" \
      "${LC_ALL-}" "${LC_CTYPE-}" "${LANG-}"' sh "$script"
}

# expect NAME WANT VARIABLE=VALUE...: the shell after sourcing matches the
# pattern WANT.
expect() {
  name=$1
  want=$2
  shift 2
  got=$(sourced "$@")
  # shellcheck disable=SC2254 # WANT is a pattern
  case "$got" in
    $want)
      echo "ok: $name"
      ;;
    *)
      echo "FAIL: $name: after sourcing '$got', not '$want'"
      failures=$((failures + 1))
      ;;
  esac
}

# No working UTF-8 locale: the script makes one that outranks the caller's.
expect "LC_ALL=C" "UTF-8 *" LC_ALL=C LANG=C.UTF-8
expect "LC_CTYPE=C" "UTF-8 *" LC_CTYPE=C LANG=C.UTF-8
expect "nothing set" "UTF-8 *"
expect "LANG=C" "UTF-8 *" LANG=C
# A UTF-8 locale that the system has not generated has no UTF-8 charmap.
expect "missing UTF-8 locale in LC_ALL" "UTF-8 *" LC_ALL=xx_XX.UTF-8
expect "missing UTF-8 locale in LC_CTYPE" "UTF-8 *" LC_CTYPE=xx_XX.UTF-8
# A working UTF-8 locale stays as the caller set it.
expect "LANG=C.UTF-8" "UTF-8 LC_ALL= LC_CTYPE= LANG=C.UTF-8" LANG=C.UTF-8
expect "LC_CTYPE=C.UTF-8" "UTF-8 LC_ALL= LC_CTYPE=C.UTF-8 LANG=C" \
  LC_CTYPE=C.UTF-8 LANG=C
expect "LC_ALL=C.UTF-8" "UTF-8 LC_ALL=C.UTF-8 LC_CTYPE= LANG=C" \
  LC_ALL=C.UTF-8 LANG=C

[ "$failures" -eq 0 ] || exit 1
