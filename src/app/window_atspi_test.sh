#!/usr/bin/env bash
# Reads the desktop program's window as a screen reader on Linux does:
# through AT-SPI, on a session bus and a virtual X server of its own. The
# window must be a dialog named by its caption, and every control that
# takes the focus must have a role and a name of its own.
# Usage: window_atspi_test.sh PATH/TO/orvenna
set -euo pipefail

program=$1
for tool in Xvfb dbus-run-session gdbus; do
  command -v "$tool" >/dev/null || { echo "missing $tool: scripts/deps installs it" >&2; exit 1; }
done

if [ "${2:-}" != --on-bus ]; then
  # The session bus and the services it starts (the accessibility bus and
  # its registry) end with this run; their output goes to a file, so that
  # nothing they leave holds the caller's pipe open.
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -m 700 "$work/run"
  status=0
  XDG_RUNTIME_DIR="$work/run" dbus-run-session -- bash "$0" "$program" --on-bus \
    >"$work/log" 2>&1 </dev/null || status=$?
  grep -v -e 'dbus-daemon\[' -e 'SpiRegistry' "$work/log" || true
  exit $status
fi

work=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$work/display" \
  2>"$work/xvfb.log" &
started+=($!)
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

mkdir "$work/program"
cp "$program" "$work/program/orvenna"
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$work/program/orvenna" >"$work/out" 2>&1 &
started+=($!)

address=$(gdbus call --session -d org.a11y.Bus -o /org/a11y/bus -m org.a11y.Bus.GetAddress |
  sed -n "s/^('\(.*\)',)$/\1/p")
[ -n "$address" ] || fail "no accessibility bus"
on_bus() {  # BUS PATH INTERFACE.METHOD [ARG...]
  local bus=$1 path=$2 method=$3
  shift 3
  gdbus call --address "$address" -d "$bus" -o "$path" -m "$method" "$@" 2>/dev/null
}
property() {  # BUS PATH NAME: a property of org.a11y.atspi.Accessible, as text
  on_bus "$1" "$2" org.freedesktop.DBus.Properties.Get org.a11y.atspi.Accessible "$3" |
    sed -n "s/^(<'\(.*\)'>,)$/\1/p"
}
role() { on_bus "$1" "$2" org.a11y.atspi.Accessible.GetRoleName | sed -n "s/^('\(.*\)',)$/\1/p"; }
children() {
  on_bus "$1" "$2" org.a11y.atspi.Accessible.GetChildren | grep -o "/org/a11y/atspi/accessible/[0-9a-z]*" || true
}
# Whether the state set has the state numbered $3 (11 focusable, 25 showing).
has_state() {
  local words bit=$3
  words=$(on_bus "$1" "$2" org.a11y.atspi.Accessible.GetState | grep -o '[0-9][0-9]*' | tail -2)
  local low high
  low=$(echo "$words" | head -1) high=$(echo "$words" | tail -1)
  if [ "$bit" -lt 32 ]; then (((low >> bit) & 1)); else (((high >> (bit - 32)) & 1)); fi
}

# The program's connection: the one whose application is called "orvenna".
app=""
for _ in $(seq 100); do
  for bus in $(gdbus call --address "$address" -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.ListNames | grep -o "':1\.[0-9]*'" | tr -d "'"); do
    if [ "$(property "$bus" /org/a11y/atspi/accessible/root Name)" = orvenna ] &&
      [ -n "$(children "$bus" /org/a11y/atspi/accessible/root)" ]; then
      app=$bus
      break 2
    fi
  done
  sleep 0.1
done
[ -n "$app" ] || fail "the window did not show on the accessibility bus: $(cat "$work/out")"

window=$(children "$app" /org/a11y/atspi/accessible/root | head -1)
[ "$(role "$app" "$window")" = dialog ] || fail "the window is a $(role "$app" "$window")"
[ "$(property "$app" "$window" Name)" = "Orvenna 2.0" ] ||
  fail "the window is called '$(property "$app" "$window" Name)'"

# Every control that takes the focus: role and name, in the window's order.
seen=()
for child in $(children "$app" "$window"); do
  has_state "$app" "$child" 11 && has_state "$app" "$child" 25 || continue
  seen+=("$(role "$app" "$child"): $(property "$app" "$child" Name)")
done
expected=(
  "text: Folder with HTM files (source):"
  "push button: Browse for the folder with HTM files"
  "push button: Convert from HTM to SRC"
  "push button: Exit"
  "push button: Browse for the folder to store SRC files"
  "text: Folder to store SRC files (destination):"
)
if [ "${seen[*]}" != "${expected[*]}" ]; then
  printf 'FAIL: the focusable controls read\n' && printf '  %s\n' "${seen[@]}"
  exit 1
fi
echo "window_atspi_test: the window and its ${#seen[@]} focusable controls are named"
