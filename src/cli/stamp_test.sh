#!/usr/bin/env bash
# Real make and ninja over a folder whose names have spaces, '#', '$' and
# ':': the stamp and its dependency file make them rerun the converter after
# an edit, a deletion, a rename and a new page, and only then. The file
# system's nanosecond times tell a change from the build just before it.
#   stamp_test.sh ORVENNA_CONVERT
set -euo pipefail
conv="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
docs='my docs #1'
mkdir "$docs" "src files"
printf 'pump\r\n' >"$docs/Pump A_Main.htm"
printf 'alarm\r\n' >"$docs/Pump A_Alarm.htm"
printf 'valve\r\n' >"$docs/Valve \$1:x_Main.htm"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs the build tool; "yes" when the converter ran.
ran() {
  rm -f runs.log
  "$@" >build.log 2>&1 || { cat build.log >&2; fail "$* failed"; }
  [ -f runs.log ] && echo yes || echo no
}

check_tool() {
  local tool="$1"
  shift
  rm -f stamp stamp.d
  [ "$(ran "$@")" = yes ] || fail "$tool: first build did not convert"
  [ -f "src files/PUMP A.SRC" ] || fail "$tool: no SRC file"
  [ "$(ran "$@")" = no ] || fail "$tool: converted with nothing changed"
  printf 'pump, edited\r\n' >"$docs/Pump A_Main.htm"
  [ "$(ran "$@")" = yes ] || fail "$tool: an edited page did not convert"
  grep -q 'pump, edited' "src files/PUMP A.SRC" || fail "$tool: the edit is not in the SRC file"
  [ "$(ran "$@")" = no ] || fail "$tool: converted twice for one edit"
  rm "$docs/Pump A_Alarm.htm"
  [ "$(ran "$@")" = yes ] || fail "$tool: a deleted page did not convert"
  grep -q 'alarm' "src files/PUMP A.SRC" && fail "$tool: the deleted page is still in the SRC file"
  mv "$docs/Valve \$1:x_Main.htm" "$docs/Gate_Main.htm"
  [ "$(ran "$@")" = yes ] || fail "$tool: a renamed page did not convert"
  [ -f "src files/GATE.SRC" ] || fail "$tool: the renamed page gave no SRC file"
  printf 'alarm\r\n' >"$docs/Pump A_Alarm.htm"
  [ "$(ran "$@")" = yes ] || fail "$tool: a new page did not convert"
  [ "$(ran "$@")" = no ] || fail "$tool: converted with nothing changed at the end"
  # Back to the start for the next tool.
  mv "$docs/Gate_Main.htm" "$docs/Valve \$1:x_Main.htm"
  printf 'pump\r\n' >"$docs/Pump A_Main.htm"
  echo "$tool: ok"
}

cat >Makefile <<MAKE
stamp:
	echo ran >>runs.log
	'$conv' -q --prune --stamp stamp '$docs' 'src files'
-include stamp.d
MAKE
if command -v make >/dev/null; then check_tool make make -s; else echo "make: not installed, skipped"; fi

cat >build.ninja <<NINJA
rule convert
  command = echo ran >>runs.log && '$conv' -q --prune --stamp stamp '$docs' 'src files'
  depfile = stamp.d
build stamp: convert
NINJA
if command -v ninja >/dev/null; then check_tool ninja ninja; else echo "ninja: not installed, skipped"; fi
echo "1 passed, 0 failed"
