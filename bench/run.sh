#!/usr/bin/env bash
# Times orvenna-convert against cat, sed, awk and cp -r on generated data
# sets, alternating the commands, and prints medians, ratios and peak memory.
#
#   bench/run.sh [RUNS [SECTION...]]   default 5 runs; sections: large reverse
#                                      noop dense small memory (default all)
#
# BENCH_CONVERT=PATH times another build of orvenna-convert (to compare two
# versions on the same data); the -j1 rows need one with --jobs.
#
# Data sets are made in a temporary folder (TMPDIR) and removed afterwards:
# about 1.5 GB of pages, plus twice that in outputs at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
shift || true
sections="${*:-large reverse noop dense small memory}"
wanted() { [[ " $sections " == *" $1 "* ]]; }
scripts/build build -DORVENNA_BENCH=ON >/dev/null
conv="${BENCH_CONVERT:-$PWD/build/bin/orvenna-convert}"
gen="$PWD/build/bin/gen_data"
# The converter on one thread as well, where it has --jobs.
j1=false
case "$("$conv" --help)" in *--jobs*) j1=true ;; esac
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (apt-get install time)"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/large" "$work/small" "$work/out"

# The same text rewrite as the converter, as sed and awk programs.
sed_prog='s/@@&amp;name@@/@\&name@/g; s/@@&amp;ref@@/@\&ref@/g; s/^/$WRFILE "QVZ_Documentation.htm" /; s/$/\r/'
awk_prog='{ gsub(/@@&amp;name@@/, "@\\&name@"); gsub(/@@&amp;ref@@/, "@\\&ref@"); printf "$WRFILE \"QVZ_Documentation.htm\" %s\r\n", $0 }'

# Runs a command with a fresh output folder; appends "wall_seconds peak_kib
# user_seconds system_seconds" to the file named by the first argument (with
# BENCH_VERBOSE set, each run is shown too). The wall time is taken to the
# millisecond around the run, as time's own is in steps of 10 ms, a tenth
# of the shortest runs here.
measure() {
  local log="$1" start stop
  shift
  rm -rf "$work/out" && mkdir "$work/out"
  sync
  start=$(date +%s%N)
  /usr/bin/time -f "%M %U %S" -o "$work/time" "$@" >/dev/null
  stop=$(date +%s%N)
  echo "$(( (stop - start) / 1000000 ))" "$(cat "$work/time")" |
    awk '{ printf "%.3f %s %s %s\n", $1 / 1000, $2, $3, $4 }' >>"$log"
  [ -n "${BENCH_VERBOSE:-}" ] && echo "$(tail -n 1 "$log")  $*" >&2
  return 0
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak() { awk '{ if ($2 > m) m = $2 } END { printf "%.1f", m / 1024 }'; }

col() { cut -d' ' -f"$2" "$1" | median; }

report() {  # name log [baseline_log]
  local t ratio=""
  t=$(col "$2" 1)
  [ $# -eq 3 ] && ratio=$(echo "$t $(col "$3" 1)" | awk '{ printf "%.2f x", ($2 > 0) ? $1 / $2 : 0 }')
  printf '  %-38s %7.3f s %8s %7.2f s %7.2f s %7s MiB\n' "$1" "$t" "$ratio" "$(col "$2" 3)" \
    "$(col "$2" 4)" "$(peak <"$2")"
}
header() {
  echo
  echo "$1"
  printf '  %-38s %9s %8s %9s %9s %11s\n' "" "wall" "ratio" "user" "system" "peak RSS"
}

# The wall time of the first log over that of the second.
ratio_of() { echo "$(col "$1" 1) $(col "$2" 1)" | awk '{ printf "%.2f", $1 / $2 }'; }

# Converts the pages in FOLDER into fresh folders against cat and sed (and
# awk, with a third argument) writing them into one file, alternating, and
# reports; the logs are named after KEY.
against_cat_and_sed() {  # KEY FOLDER [awk]
  local k="$1" pages="$2" awk_too="${3:-}"
  for _ in $(seq "$runs"); do
    measure "$work/$k-cat" sh -c 'cat "$1"/* >"$2/all"' - "$pages" "$work/out"
    measure "$work/$k-conv" "$conv" -q "$pages" "$work/out"
    if $j1; then measure "$work/$k-conv1" "$conv" -q -j1 "$pages" "$work/out"; fi
    measure "$work/$k-sed" sh -c 'sed -e "$3" "$1"/* >"$2/all"' - "$pages" "$work/out" "$sed_prog"
    if [ -n "$awk_too" ]; then
      measure "$work/$k-awk" sh -c 'mawk_or_awk=$(command -v mawk || command -v awk); "$mawk_or_awk" "$3" "$1"/* >"$2/all"' - "$pages" "$work/out" "$awk_prog"
    fi
  done
  report "cat (all pages into one file)" "$work/$k-cat"
  report "orvenna-convert" "$work/$k-conv" "$work/$k-cat"
  if $j1; then report "orvenna-convert -j1" "$work/$k-conv1" "$work/$k-cat"; fi
  report "sed" "$work/$k-sed" "$work/$k-cat"
  local line="  wall time, orvenna-convert / sed: $(ratio_of "$work/$k-conv" "$work/$k-sed")"
  if [ -n "$awk_too" ]; then
    report "awk" "$work/$k-awk" "$work/$k-cat"
    line+=", orvenna-convert / awk: $(ratio_of "$work/$k-conv" "$work/$k-awk")"
  fi
  echo "$line"
}

echo "Machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "Runs: $runs of each, alternating; medians; ratio of wall time to the first row of each group"

if wanted large || wanted reverse; then
  "$gen" large "$work/large" 20 500
fi

if wanted large; then
header "Large pages: 20 units, 500 MB of pages"
against_cat_and_sed l "$work/large" awk
fi

if wanted reverse; then
header "Reverse conversion of the large SRC files"
mkdir -p "$work/srcs"
"$conv" -q "$work/large" "$work/srcs"
for _ in $(seq "$runs"); do
  find "$work/srcs" -name '*.HTM' -delete
  measure "$work/r-cat" sh -c 'cat "$1"/*.SRC >"$2/all"' - "$work/srcs" "$work/out"
  find "$work/srcs" -name '*.HTM' -delete
  measure "$work/r-conv" "$conv" -q --to-htm "$work/srcs"
done
report "cat (all SRC files into one file)" "$work/r-cat"
report "orvenna-convert --to-htm" "$work/r-conv" "$work/r-cat"
fi
rm -rf "$work/srcs" "$work/large"

# Bytes that a command passes to write() ("wchar") and that it makes the
# kernel write out to disk ("write_bytes"): a shell's counts include those
# of the children it has waited for.
written() {
  sh -c '"$@" >/dev/null; cat /proc/$$/io' - "$@" |
    awk '/^wchar/ { w = $2 } /^write_bytes/ { d = $2 } END { printf "%d bytes written, %d bytes to disk", w, d }'
}

if wanted noop || wanted dense; then
  mkdir -p "$work/dense"
  "$gen" dense "$work/dense" 20 10
fi

if wanted noop; then
header "No-op rerun: 20 pages of 10 MiB, every SRC file up to date"
mkdir -p "$work/densesrc"
"$conv" -q "$work/dense" "$work/densesrc"
before="$(ls -l --time-style=full-iso "$work/densesrc")"
for _ in $(seq "$runs"); do
  measure "$work/n-cat" sh -c 'cat "$1"/* "$2"/* >/dev/null' - "$work/dense" "$work/densesrc"
  measure "$work/n-conv" "$conv" -q "$work/dense" "$work/densesrc"
  if $j1; then measure "$work/n-conv1" "$conv" -q -j1 "$work/dense" "$work/densesrc"; fi
done
report "cat (pages and SRC files to /dev/null)" "$work/n-cat"
report "orvenna-convert (nothing to do)" "$work/n-conv" "$work/n-cat"
if $j1; then report "orvenna-convert -j1 (nothing to do)" "$work/n-conv1" "$work/n-cat"; fi
echo "  orvenna-convert on the up-to-date folder: $(written "$conv" -q "$work/dense" "$work/densesrc")"
[ "$before" = "$(ls -l --time-style=full-iso "$work/densesrc")" ] && echo "  SRC folder listing unchanged (names, sizes, times)" ||
  echo "  SRC folder listing CHANGED"
rm -rf "$work/densesrc"
fi

if wanted dense; then
header "Dense placeholders: 20 pages of 10 MiB, one word in five a placeholder, fresh folders"
against_cat_and_sed d "$work/dense"
fi
rm -rf "$work/dense"

if wanted small; then
header "Many small units: about 2 KB main pages with random companions"
for units in 1000 10000 50000; do
  rm -rf "$work/small" && mkdir "$work/small"
  "$gen" small "$work/small" "$units"
  for _ in $(seq "$runs"); do
    measure "$work/s-cp-$units" cp -r "$work/small" "$work/out/copy"
    measure "$work/s-conv-$units" "$conv" -q "$work/small" "$work/out"
  done
  report "cp -r ($units units)" "$work/s-cp-$units"
  report "orvenna-convert ($units units)" "$work/s-conv-$units" "$work/s-cp-$units"
done
rm -rf "$work/small"
fi

if wanted memory; then
header "Peak memory on 1 GiB pages"
for kind in oneline emptylines; do
  rm -rf "$work/big" "$work/bigsrc" && mkdir -p "$work/big" "$work/bigsrc"
  "$gen" "$kind" "$work/big" 1024
  rm -rf "$work/out" && mkdir "$work/out"
  /usr/bin/time -f '%e %M %U %S' -o "$work/m-$kind" "$conv" -q "$work/big" "$work/bigsrc"
  report "orvenna-convert ($kind)" "$work/m-$kind"
  /usr/bin/time -f '%e %M %U %S' -o "$work/mr-$kind" "$conv" -q --to-htm "$work/bigsrc"
  report "orvenna-convert --to-htm ($kind)" "$work/mr-$kind"
done
fi
