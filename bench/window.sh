#!/usr/bin/env bash
# Times the desktop window from Enter on "Convert from HTM to SRC" to the
# process gone, against orvenna-convert alone on the same units into a fresh
# folder, alternating, and prints medians: what the window adds to a run.
#
#   bench/window.sh [RUNS [UNITS]]   default 7 runs of 20000 small units
#
# BENCH_WINDOW_OTHER=PATH times another build of orvenna as well, in the same
# rounds (to compare two versions). Runs under a virtual X server of its own
# with openbox; needs Xvfb, openbox, xdotool and xprop (scripts/deps).
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-7}"
units="${2:-20000}"
BUILD_TARGETS="orvenna orvenna-convert gen_data" scripts/build build -DORVENNA_BENCH=ON >/dev/null
conv="$PWD/build/bin/orvenna-convert"
windows=("$PWD/build/bin/orvenna")
[ -n "${BENCH_WINDOW_OTHER:-}" ] && windows+=("$BENCH_WINDOW_OTHER")

work="$(mktemp -d)"
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

until_true() {
  for _ in $(seq 200); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "bench/window.sh: gave up waiting for: $*" >&2
  exit 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$work/display" \
  2>"$work/xvfb.log" &
started+=($!)
until_true test -s "$work/display"
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=xcb
mkdir -p "$HOME"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
started+=($!)
until_true sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

mkdir "$work/doc"
build/bin/gen_data small "$work/doc" "$units" >/dev/null
now() { date +%s%N; }
# An empty output folder, with the removal of the last one written out and
# settled, so that no run pays for the one before it.
fresh_out() {
  rm -rf "$work/out" && mkdir "$work/out"
  sync
  sleep 0.5
}

# One window run: the window opens on the two folders, Tab moves from the
# documentation box to "Convert from HTM to SRC", and the clock runs from
# Enter to the process gone. Appends seconds to the log named first.
time_window() {  # LOG PROGRAM
  local log="$1" dir="$work/window-$2" pid start
  fresh_out
  mkdir -p "$dir" && cp "$2" "$dir/orvenna"
  printf '%s\r\n%s\r\n' "$work/doc" "$work/out" >"$dir/settings.ini"
  "$dir/orvenna" 2>>"$work/orvenna.log" &
  pid=$!
  until_true sh -c "xdotool search --onlyvisible --name '^Orvenna 2\.0\$' >'$work/wid'"
  local wid
  wid=$(printf '0x%x' "$(head -n1 "$work/wid")")
  until_true sh -c "xprop -root _NET_ACTIVE_WINDOW | grep -qi '$wid\$'"
  xdotool key --delay 50 Tab Tab
  start=$(now)
  xdotool key Return
  wait "$pid"
  echo "$(( $(now) - start ))" >>"$log"
  [ "$(find "$work/out" -name '*.SRC' | wc -l)" -eq "$units" ] ||
    { echo "bench/window.sh: the window did not convert every unit" >&2; exit 1; }
}

time_converter() {  # LOG
  local start
  fresh_out
  start=$(now)
  "$conv" -q "$work/doc" "$work/out"
  echo "$(( $(now) - start ))" >>"$1"
}

median() { sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f", m / 1e9 }'; }

for _ in $(seq "$runs"); do
  time_converter "$work/conv"
  for i in "${!windows[@]}"; do time_window "$work/window-$i" "${windows[$i]}"; done
done

echo "$units units, median of $runs runs (Enter to the process gone for a window):"
c=$(median <"$work/conv")
printf '  %-50s %7s s\n' "orvenna-convert alone" "$c"
for i in "${!windows[@]}"; do
  w=$(median <"$work/window-$i")
  printf '  %-50s %7s s  (+%s s)\n' "${windows[$i]}" "$w" \
    "$(echo "$w $c" | awk '{ printf "%.3f", $1 - $2 }')"
done
