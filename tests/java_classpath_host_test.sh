#!/bin/sh
# A real client reads the launcher's classpath file: the JDK's java, given
# "-classpath @FILE", must report exactly the class path the launcher wrote.
#
# usage: java_classpath_host_test.sh WINE_RUN JAVA_E2E_TEST_EXE WORK_DIR
#
# The Windows end-to-end test leaves the classpath file that a launcher wrote
# (as its stand-in java.exe received it) and the class path it expected there
# in the folder that KILN_CLASSPATH_SAMPLE_DIR names.
set -eu
wine_run=$1
e2e_test=$2
work=$3

if ! command -v java >/dev/null 2>&1; then
  echo "FAIL: no java on PATH (the README's commands install a headless JRE)" >&2
  exit 1
fi

rm -rf "$work"
mkdir -p "$work"
# Wine maps the drive Z: to the Linux root.
sample_dir_windows=$(printf 'Z:%s' "$work" | tr / '\\')
KILN_CLASSPATH_SAMPLE_DIR=$sample_dir_windows "$wine_run" "$e2e_test" \
  --gtest_filter='JavaClasspathFileTest.KeepsBlanksAndNonAsciiEntries' \
  >"$work/e2e.log" 2>&1 || { cat "$work/e2e.log" >&2; exit 1; }
for f in classpath.txt expected.txt; do
  [ -s "$work/$f" ] || { echo "FAIL: the Windows test left no $f" >&2; exit 1; }
done

# java prints path-like properties split at its own path separator (":" on
# Linux), one piece per line, the continuation lines indented by 8 blanks.
# A UTF-8 locale makes java read the file's bytes as UTF-8.
LC_ALL=C.UTF-8 java -classpath "@$work/classpath.txt" \
  -XshowSettings:properties -version >"$work/java.log" 2>&1
reported=$(awk '
  /^    java\.class\.path = / { sub(/^    java\.class\.path = /, ""); v = $0; on = 1; next }
  on && /^        / { sub(/^        /, ""); v = v ":" $0; next }
  on { on = 0 }
  END { printf "%s", v }
' "$work/java.log")
expected=$(cat "$work/expected.txt")
if [ "$reported" != "$expected" ]; then
  echo "FAIL: java.class.path differs from the class path the launcher wrote" >&2
  echo "  expected: $expected" >&2
  echo "  reported: $reported" >&2
  exit 1
fi
echo "java.class.path = $reported"
