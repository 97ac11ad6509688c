#!/usr/bin/env bash
# Runs the desktop program as a user meets it: under a virtual X server of its
# own with openbox managing the window. Checks what the window tells the
# window manager (type, task bar, fixed size), where the frame stands, the
# keyboard (Tab, Enter, keypad Enter, Escape, Alt+F4) and what settings.ini
# holds afterwards; the progress display of a long run (fixed, below the
# folder boxes: a picture of it lands in SHOT_DIR when that is set); and,
# first, --version, --help and the one line said when there is no display.
# Usage: window_x11_test.sh PATH/TO/orvenna VERSION
set -euo pipefail

program=$1
version=$2
for tool in Xvfb openbox xprop xwininfo xdotool import; do
  command -v "$tool" >/dev/null || { echo "missing $tool: scripts/deps installs it" >&2; exit 1; }
done

work=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${KEEP_WORK:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits up to 20 seconds for a command to succeed.
until_true() {
  for _ in $(seq 200); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# --- No display: one line on standard error, exit status 1. ---------------
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" >"$work/out" 2>"$work/err" ||
  status=$?
[ "$status" -eq 1 ] || fail "without a display the exit status is $status, not 1"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "without a display: $(cat "$work/err")"
grep -q 'needs a display' "$work/err" || fail "without a display: $(cat "$work/err")"
grep -q 'orvenna-convert' "$work/err" || fail "no word of orvenna-convert: $(cat "$work/err")"
echo "ok: no display"

# --- --version and --help answer without a display, status 0. -------------
for run in "--version" "-platform xcb --help"; do
  status=0
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY "$program" $run >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 0 ] || fail "orvenna $run: status $status: $(cat "$work/err")"
  [ ! -s "$work/err" ] || fail "orvenna $run said on standard error: $(cat "$work/err")"
done
[ "$(env -u DISPLAY "$program" --version)" = "orvenna $version" ] ||
  fail "--version: $(env -u DISPLAY "$program" --version)"
grep -q '^Usage: orvenna' "$work/out" || fail "--help: $(cat "$work/out")"
grep -q 'no other options' "$work/out" || fail "--help names no options: $(cat "$work/out")"
grep -q '/settings\.ini$' "$work/out" || fail "--help names no settings file: $(cat "$work/out")"
echo "ok: --version and --help without a display"

# --- A display with a window manager. --------------------------------------
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$work/display" \
  2>"$work/xvfb.log" &
started+=($!)
until_true test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=xcb
mkdir -p "$HOME"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
started+=($!)
until_true sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
  fail "openbox did not start: $(cat "$work/openbox.log")"

# Under LeakSanitizer: what the system's D-Bus library keeps until the end is
# not the program's leak.
printf 'leak:libdbus-1.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The program runs from a folder of its own, so that settings.ini lands there.
mkdir -p "$work/bin" "$work/doc" "$work/src"
cp "$program" "$work/bin/orvenna"
printf 'x\n' >"$work/doc/Pump_Main.htm"
settings="$work/bin/settings.ini"
crlf() { printf '%s\r\n' "$@"; }

app=""
start() {
  "$work/bin/orvenna" 2>>"$work/orvenna.log" &
  app=$!
  started+=("$app")
  until_true sh -c "xdotool search --onlyvisible --name '^Orvenna 2\.0\$' >$work/wid" ||
    fail "no window: $(cat "$work/orvenna.log")"
  wid=$(head -n1 "$work/wid")
  until_true sh -c "xprop -root _NET_ACTIVE_WINDOW | grep -qi '$(printf '0x%x' "$wid")\$'" ||
    fail "the window did not get the focus"
}
# Waits for the program to end; fails unless it ends with status 0.
ended() {
  until_true sh -c "! kill -0 $app" || fail "the program did not end after $1"
  local code=0
  wait "$app" || code=$?
  [ "$code" -eq 0 ] || fail "the program ended with status $code after $1"
}
keys() { xdotool key --delay 50 "$@"; }

# --- What the window manager is told, and where the frame stands. ----------
crlf "old doc" "old src" >"$settings"
start
props=$(xprop -id "$wid")
grep -q '_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG$' <<<"$props" ||
  fail "window type: $(grep _NET_WM_WINDOW_TYPE <<<"$props")"
grep -q '_NET_WM_STATE(ATOM) = .*_NET_WM_STATE_SKIP_TASKBAR' <<<"$props" ||
  fail "not kept out of the task bar: $(grep '_NET_WM_STATE(' <<<"$props")"
grep -q 'program specified minimum size: 550 by 180' <<<"$props" || fail "minimum size"
grep -q 'program specified maximum size: 550 by 180' <<<"$props" || fail "maximum size"
allowed=$(grep '_NET_WM_ALLOWED_ACTIONS' <<<"$props")
# (openbox offers full screen to any dialog; the window returns from it.)
for action in MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE; do
  if grep -q "_NET_WM_ACTION_$action" <<<"$allowed"; then fail "openbox offers $action"; fi
done
# _NET_FRAME_EXTENTS: left, right, top, bottom.
read -r fl fr ft fb < <(xprop -id "$wid" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
info=$(xwininfo -id "$wid")
x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
dx=$(((x - fl) - (1024 - (550 + fl + fr)) / 2))
dy=$(((y - ft) - (768 - (180 + ft + fb)) / 2))
[ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ] || fail "frame off centre by $dx, $dy"
echo "ok: window type, task bar, fixed size, centred frame"

# A resize from outside is refused.
xdotool windowsize "$wid" 800 600
sleep 0.5
xwininfo -id "$wid" | grep -q 'Width: 550' || fail "the window was resized"

# Typed text, then Tab to "Exit" and Enter: the program ends, nothing saved.
keys End x Tab Tab Tab Return
ended "Enter on Exit"
[ "$(cat "$settings")" = "$(crlf "old doc" "old src")" ] || fail "Exit saved: $(cat "$settings")"
echo "ok: Enter on Exit ends without saving"

# Tab to "Convert from HTM to SRC" and keypad Enter: converts, closes, saves.
crlf "$work/do" "$work/src" >"$settings"
start
keys End c Tab Tab KP_Enter
ended "keypad Enter on convert"
[ -f "$work/src/PUMP.SRC" ] || fail "keypad Enter on convert wrote no SRC file"
[ "$(cat "$settings")" = "$(crlf "$work/doc" "$work/src")" ] ||
  fail "after converting: $(cat "$settings")"
echo "ok: keypad Enter on convert converts, closes and saves"

# Escape does nothing; closing through the window manager (Alt+F4) saves.
start
keys End 2 Escape
sleep 0.5
kill -0 "$app" || fail "Escape ended the program"
keys alt+F4
ended "Alt+F4"
[ "$(cat "$settings")" = "$(crlf "$work/doc2" "$work/src")" ] ||
  fail "after Alt+F4: $(cat "$settings")"
echo "ok: Escape does nothing, Alt+F4 closes and saves"

# A message (the SRC box is empty) and its dismissal: the focus comes back to
# the window, where keys go on working.
crlf "$work/doc" "" >"$settings"
start
keys Tab Tab Return
until_true sh -c "xprop -root _NET_ACTIVE_WINDOW | grep -qvi '$(printf '0x%x' "$wid")\$'" ||
  fail "no message for an empty SRC box"
keys Return
until_true sh -c "xprop -root _NET_ACTIVE_WINDOW | grep -qi '$(printf '0x%x' "$wid")\$'" ||
  fail "the focus did not come back after the message"
kill -0 "$app" || fail "the program ended after the message"
[ ! -e "$work/PUMP.SRC" ] && [ ! -e /PUMP.SRC ] || fail "an empty SRC box wrote into a root folder"
keys alt+F4
ended "Alt+F4 after a message"
echo "ok: a message for an empty box; the focus comes back after it"

# A signal to end (a logout, a hang-up) closes the window as the user would:
# saved.
for sig in TERM HUP; do
  crlf "$work/doc" "$work/src" >"$settings"
  start
  keys End 3
  kill -"$sig" "$app"
  ended "SIG$sig"
  [ "$(cat "$settings")" = "$(crlf "$work/doc3" "$work/src")" ] ||
    fail "after SIG$sig: $(cat "$settings")"
  echo "ok: SIG$sig closes the window and saves"
done

# A signal while a message is up (it runs its own event loop) ends the
# program too. With the message of an empty box up: the window closes and
# saves. With the message that the folders could not be saved up (the window
# has closed already): the program ends.
message_up() {
  until_true sh -c "xprop -root _NET_ACTIVE_WINDOW | grep -qvi '$(printf '0x%x' "$wid")\$'" ||
    fail "no message $1"
}
for sig in TERM HUP; do
  crlf "$work/doc" "" >"$settings"
  start
  keys End 4 Tab Tab Return
  message_up "for an empty SRC box"
  kill -"$sig" "$app"
  ended "SIG$sig with a message up"
  [ "$(cat "$settings")" = "$(crlf "$work/doc4" "")" ] ||
    fail "after SIG$sig with a message up: $(cat "$settings")"

  # A folder where the file belongs, beside the program and in the user's
  # configuration folder, where the window saves when it cannot beside
  # itself: saving fails.
  rm -f "$settings"
  mkdir "$settings"
  mkdir -p "$XDG_CONFIG_HOME/orvenna/settings.ini"
  start
  keys alt+F4
  message_up "that the folders could not be saved"
  kill -"$sig" "$app"
  ended "SIG$sig with the not-saved message up"
  rmdir "$settings" "$XDG_CONFIG_HOME/orvenna/settings.ini"
  echo "ok: SIG$sig ends the program while a message is up (saved where it could be)"
done

# SIGTERM in the middle of a long run: the run is cancelled (no temporary
# file left, every SRC file complete), the folders are saved, status 0.
mkdir -p "$work/many" "$work/manysrc"
for i in $(seq 1 20000); do printf 'line %d\r\n' "$i" >"$work/many/U${i}_Main.htm"; done
crlf "$work/many" "$work/manysrc" >"$settings"
start
keys Tab Tab Return
# The progress display: a fixed dialog without minimise or maximise, its
# frame below the folder boxes (whose bottom is 91 pixels into the window).
until_true sh -c "xdotool search --onlyvisible --name '^Orvenna 2\.0\$' | grep -vx '$wid' >$work/pid" ||
  fail "no progress display"
progress=$(head -n1 "$work/pid")
props=$(xprop -id "$progress")
grep -q '_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG$' <<<"$props" ||
  fail "progress window type: $(grep _NET_WM_WINDOW_TYPE <<<"$props")"
min=$(sed -n 's/.*program specified minimum size: //p' <<<"$props")
max=$(sed -n 's/.*program specified maximum size: //p' <<<"$props")
[ -n "$min" ] && [ "$min" = "$max" ] || fail "progress size not fixed: $min, $max"
allowed=$(grep '_NET_WM_ALLOWED_ACTIONS' <<<"$props")
for action in MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE; do
  if grep -q "_NET_WM_ACTION_$action" <<<"$allowed"; then fail "progress: openbox offers $action"; fi
done
# Minimise: openbox offers it to any window; the Motif hints, which other
# window managers follow, allow a move only, as the window's do.
[ "$(xprop -id "$progress" _MOTIF_WM_HINTS)" = "$(xprop -id "$wid" _MOTIF_WM_HINTS)" ] ||
  fail "progress Motif hints: $(xprop -id "$progress" _MOTIF_WM_HINTS)"
[ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/window-progress.png"
read -r _ _ pt _ < <(xprop -id "$progress" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
py=$(xwininfo -id "$progress" | sed -n 's/.*Absolute upper-left Y: *//p')
wy=$(xwininfo -id "$wid" | sed -n 's/.*Absolute upper-left Y: *//p')
[ $((py - pt)) -gt $((wy + 91)) ] || fail "the progress frame (top $((py - pt))) covers the folder boxes (bottom $((wy + 91)))"
echo "ok: the progress display is fixed and below the folder boxes"
kill -TERM "$app"
ended "SIGTERM during a run"
[ -z "$(ls -A "$work/manysrc" | grep '^\.' || true)" ] || fail "temporary files left: $(ls -A "$work/manysrc" | grep '^\.')"
for f in "$work"/manysrc/*.SRC; do
  [ -e "$f" ] || break
  tail -c 2 "$f" | od -An -c | grep -q '\\r  *\\n' || fail "incomplete SRC file $f"
done
[ "$(cat "$settings")" = "$(crlf "$work/many" "$work/manysrc")" ] ||
  fail "after SIGTERM during a run: $(cat "$settings")"
echo "ok: SIGTERM during a run cancels it, leaves no temporary file and saves ($(ls "$work/manysrc" | wc -l) of 20000 written)"
