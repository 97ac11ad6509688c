#!/usr/bin/env bash
# Runs orvenna.exe under wine on a virtual X server, as a user would: types
# the documentation folder, picks the SRC folder through the system's
# file-open dialog, converts, and reads back the SRC files and settings.ini
# beside the program. Tells how long the window took to show, and saves a
# picture of it.
#
# Usage: window_display_test.sh ORVENNA_EXE EXPECTED_SRC_FOLDER SCREENSHOT.png
#   EXPECTED_SRC_FOLDER holds the SRC files that examples/docs gives.
# The caller has made the wine prefix (WINEPREFIX) with its display driver
# x11 and unmanaged windows, and stopped its server; this script starts one
# for its own X server and stops it again.
set -euo pipefail

exe=$1
expected=$2
screenshot=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in Xvfb xdotool xwininfo import; do
  command -v "$tool" >/dev/null || { echo "missing $tool: scripts/test-windows installs it" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# Says what failed, with a picture of the whole screen beside the window's.
fail() {
  echo "FAIL: $*" >&2
  if [ -n "${DISPLAY:-}" ]; then
    import -window root "${screenshot%.png}-failed.png" 2>/dev/null &&
      echo "the screen then: ${screenshot%.png}-failed.png" >&2
  fi
  exit 1
}
# Waits up to 20 seconds for a command to succeed.
until_true() {
  for _ in $(seq 400); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.05
  done
  return 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$work/display" \
  2>"$work/xvfb.log" &
xvfb=$!
until_true test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
# wine's own processes first, with nothing of ours for output.
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1

mkdir -p "$work/program" "$work/src"
cp "$exe" "$work/program/orvenna.exe"
cp -r "$root/examples/docs" "$work/docs"
docs_w=$(wine winepath -w "$work/docs" 2>/dev/null | tr -d '\r')
src_w=$(wine winepath -w "$work/src" 2>/dev/null | tr -d '\r')

# The window, timed from the start to the moment it shows.
visible() { xdotool search --onlyvisible --name "$1" | head -n1 | grep -q .; }
started=$(date +%s%N)
wine "$work/program/orvenna.exe" </dev/null >"$work/orvenna.log" 2>&1 &
program=$!
until_true visible '^Orvenna 2\.0$' || fail "no window within 20 s"
shown=$(date +%s%N)
echo "ok: the window shows $(((shown - started) / 1000000)) ms after the start"
window=$(xdotool search --onlyvisible --name '^Orvenna 2\.0$' | head -n1)
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.3
eval "$(xwininfo -id "$window" | awk '/Absolute upper-left X/{print "x=" $4} /Absolute upper-left Y/{print "y=" $4} /Width/{print "w=" $2} /Height/{print "h=" $2}')"
import -window root -crop "${w}x${h}+${x}+${y}" +repage "$screenshot"
echo "ok: picture of the window in $screenshot (${w}x${h})"

# The focus starts in the documentation box.
xdotool type --delay 10 "$docs_w"
# Tab to the second browse button; Enter opens the file-open dialog, where
# a file that does not exist yet may be named.
xdotool key --delay 80 Tab Tab Tab Tab Return
until_true visible '^Select folder with DOC files$' || fail "no file-open dialog"
sleep 1
xdotool type --delay 10 "$src_w\\QVZ_DOCUMENTATION.HTM"
xdotool key Return
for _ in $(seq 200); do visible '^Select folder with DOC files$' || break; sleep 0.05; done
visible '^Select folder with DOC files$' && fail "the file-open dialog stays open"
sleep 0.6
# Back from the browse button to "Convert from HTM to SRC".
xdotool key --delay 80 shift+Tab shift+Tab Return
for _ in $(seq 400); do kill -0 "$program" 2>/dev/null || break; sleep 0.05; done
kill -0 "$program" 2>/dev/null && fail "the window stays open after converting"
wait "$program" || fail "orvenna.exe ended with status $?"

diff -r "$expected" "$work/src" >"$work/diff" ||
  fail "the SRC files differ from the converter's: $(head -c 2000 "$work/diff")"
echo "ok: $(ls "$work/src" | wc -l) SRC files, the same as the converter's"
settings="$work/program/settings.ini"
[ -f "$settings" ] || fail "no settings.ini beside orvenna.exe"
printf '%s\r\n%s\r\n' "$docs_w" "$src_w" | cmp -s - "$settings" ||
  fail "settings.ini holds $(od -c "$settings" | head -n 20)"
echo "ok: settings.ini beside orvenna.exe holds both folders"
