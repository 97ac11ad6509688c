#!/usr/bin/env bash
# Real make and ninja over a folder whose names have spaces, '#', '$' and
# ':': the stamp and its dependency file make them rerun the converter after
# an edit, a deletion, a rename and a new page, and only then. Then pages
# named with each byte that the dependency file escapes or refuses, folders
# named as make reads an archive member or a home folder, and a stamp inside
# the folder it depends on.
# With the README, its make and ninja rules, as they are written there, on
# a fresh tree without the SRC folder.
#   stamp_test.sh ORVENNA_CONVERT [README]
set -euo pipefail
shopt -s nullglob
conv="$1"
readme="${2:-}"
[ -z "$readme" ] || readme="$(cd "$(dirname "$readme")" && pwd)/$(basename "$readme")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
docs='my docs #1'
mkdir "$docs" "src files"
printf 'pump\r\n' >"$docs/Pump A_Main.htm"
printf 'alarm\r\n' >"$docs/Pump A_Alarm.htm"
printf 'valve\r\n' >"$docs/Valve \$1:x_Main.htm"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs the build tool; "yes" when the converter ran. File times here go in
# ticks of a few milliseconds: a change made in the same tick as the build
# before it is one that no make can see, so each build is given a tick of
# its own.
ran() {
  rm -f runs.log
  "$@" >build.log 2>&1 || { cat build.log >&2; fail "$* failed"; }
  sleep 0.02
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

# Runs the build tool, which may fail: $converted is "yes" when the
# converter ran, $status the tool's exit status.
ran_status() {
  rm -f runs.log
  status=0
  "$@" >build.log 2>&1 || status=$?
  sleep 0.02
  converted=no
  [ -f runs.log ] && converted=yes
  return 0
}

# A page whose name holds each of these: added, edited and deleted, the
# build converts exactly when it should. A name that make or ninja cannot
# read back fails the build (the SRC files are still converted, no stamp is
# written, so the next build converts again) and runs nothing but the
# converter.
check_names() {
  local tool="$1"
  shift
  local c name src attempt
  local -a written=(' ' '#' '$' ':' '\' 'ü' '(' ')' '(1)' '[' '~')
  local -a refused=('%' '=' ';' '|' $'\t' $'\n' ';touch${IFS}PWNED;true||X=' '[x]')
  rm -f stamp stamp.d
  [ "$(ran "$@")" = yes ] || fail "$tool: first build did not convert"
  for c in "${written[@]}"; do
    name="P${c}x_Main.htm"
    src="src files/P${c/ü/Ü}X.SRC"
    printf 'one\r\n' >"$docs/$name"
    [ "$(ran "$@")" = yes ] || fail "$tool: a new page named $name did not convert"
    [ -f "$src" ] || fail "$tool: no SRC file for $name"
    [ "$(ran "$@")" = no ] || fail "$tool: converted again with $name unchanged"
    printf 'two\r\n' >"$docs/$name"
    [ "$(ran "$@")" = yes ] || fail "$tool: an edit of $name did not convert"
    grep -q two "$src" || fail "$tool: the edit of $name is not in its SRC file"
    [ "$(ran "$@")" = no ] || fail "$tool: converted twice for one edit of $name"
    rm "$docs/$name"
    [ "$(ran "$@")" = yes ] || fail "$tool: deleting $name did not convert"
    [ ! -e "$src" ] || fail "$tool: the SRC file of the deleted $name was not pruned"
    [ "$(ran "$@")" = no ] || fail "$tool: converted again after deleting $name"
  done
  for c in "${refused[@]}"; do
    name="P${c}x_Main.htm"
    printf 'one\r\n' >"$docs/$name"
    local before
    before="$(stat -c %y stamp)"
    for attempt in 1 2; do
      ran_status "$@"
      [ "$converted" = yes ] || fail "$tool: build $attempt with $(printf %q "$name") did not convert"
      [ "$status" -ne 0 ] || fail "$tool: build $attempt with $(printf %q "$name") succeeded"
      grep -q 'page name cannot be written into a dependency file' build.log ||
        { cat build.log >&2; fail "$tool: no failure named for $(printf %q "$name")"; }
      [ "$(stat -c %y stamp)" = "$before" ] ||
        fail "$tool: a stamp was written with $(printf %q "$name")"
      [ ! -e PWNED ] || fail "$tool: a page name ran a command"
    done
    local -a converted_files=("src files"/P*X.SRC)
    [ "${#converted_files[@]}" = 1 ] ||
      fail "$tool: the SRC file of $(printf %q "$name") was not converted"
    rm "$docs/$name"
    [ "$(ran "$@")" = yes ] || fail "$tool: removing $(printf %q "$name") did not convert"
    [ "$(ran "$@")" = no ] || fail "$tool: converted again after removing $(printf %q "$name")"
  done
  echo "$tool: names ok"
}

# DOC folders named as make reads an archive member, "Docs (v2)", which
# the dependency file names through their "." entry, and as a home folder,
# "~" and "~root", which it refuses: the first builds as any other folder,
# the others fail each build after converting, and write no stamp.
check_folders() {
  local tool="$1" folder attempt
  rm -rf folders && mkdir folders
  for folder in 'Docs (v2)' '~' '~root'; do
    mkdir -p "folders/$folder" folders/src
    printf 'pump\r\n' >"folders/$folder/Pump_Main.htm"
    if [ "$tool" = make ]; then
      printf "stamp:\n\techo ran >>../runs.log\n\t'%s' -q --stamp stamp '%s' src\n-include stamp.d\n" \
        "$conv" "$folder" >folders/Makefile
    else
      printf "rule convert\n  command = echo ran >>../runs.log && '%s' -q --stamp stamp '%s' src\n  depfile = stamp.d\nbuild stamp: convert\n" \
        "$conv" "$folder" >folders/build.ninja
    fi
    if [ "$folder" = 'Docs (v2)' ]; then
      [ "$(ran "$tool" -C folders)" = yes ] || fail "$tool: $folder: the first build did not convert"
      [ -f folders/src/PUMP.SRC ] || fail "$tool: $folder: no SRC file"
      [ "$(ran "$tool" -C folders)" = no ] || fail "$tool: $folder: converted with nothing changed"
      printf 'pump, edited\r\n' >"folders/$folder/Pump_Main.htm"
      [ "$(ran "$tool" -C folders)" = yes ] || fail "$tool: $folder: an edited page did not convert"
      [ "$(ran "$tool" -C folders)" = no ] || fail "$tool: $folder: converted twice for one edit"
      printf 'valve\r\n' >"folders/$folder/Valve_Main.htm"
      [ "$(ran "$tool" -C folders)" = yes ] || fail "$tool: $folder: a new page did not convert"
      [ -f folders/src/VALVE.SRC ] || fail "$tool: $folder: no SRC file for the new page"
      [ "$(ran "$tool" -C folders)" = no ] || fail "$tool: $folder: converted again at the end"
    else
      for attempt in 1 2; do
        ran_status "$tool" -C folders
        [ "$converted" = yes ] || fail "$tool: $folder: build $attempt did not convert"
        [ "$status" -ne 0 ] || fail "$tool: $folder: build $attempt succeeded"
        grep -q 'folder name cannot be written into a dependency file' build.log ||
          { cat build.log >&2; fail "$tool: $folder: no failure named"; }
        [ ! -e folders/stamp ] || fail "$tool: $folder: a stamp was written"
      done
    fi
    rm -rf "folders/$folder" folders/src folders/stamp folders/stamp.d
  done
  echo "$tool: folders ok"
}

# A stamp inside the folder of the pages, which is the SRC folder too: the
# build settles after one conversion.
check_inside() {
  local tool="$1"
  shift
  rm -rf inside && mkdir inside
  printf 'pump\r\n' >inside/Pump_Main.htm
  [ "$(ran "$@")" = yes ] || fail "$tool: the stamp inside the folder: no first conversion"
  for i in 1 2 3 4 5; do
    [ "$(ran "$@")" = no ] || fail "$tool: the stamp inside the folder: converted again ($i)"
  done
  echo "$tool: stamp inside the folder ok"
}

cat >Makefile <<MAKE
stamp:
	echo ran >>runs.log
	'$conv' -q --prune --stamp stamp '$docs' 'src files'
-include stamp.d
MAKE
cat >inside.mk <<MAKE
inside/stamp:
	echo ran >>runs.log
	'$conv' -q --stamp \$@ inside inside
-include inside/stamp.d
MAKE
if command -v make >/dev/null; then
  check_tool make make -s
  check_names make make -s
  check_folders make
  check_inside make make -s -f inside.mk
else
  echo "make: not installed, skipped"
fi

cat >build.ninja <<NINJA
rule convert
  command = echo ran >>runs.log && '$conv' -q --prune --stamp stamp '$docs' 'src files'
  depfile = stamp.d
build stamp: convert
NINJA
cat >inside.ninja <<NINJA
rule convert
  command = echo ran >>runs.log && '$conv' -q --stamp \$out inside inside
  depfile = \$out.d
build inside/stamp: convert
NINJA
if command -v ninja >/dev/null; then
  check_tool ninja ninja
  check_names ninja ninja
  check_folders ninja
  check_inside ninja ninja -f inside.ninja
else
  echo "ninja: not installed, skipped"
fi
# The README's rules on a fresh tree: docs/ and no src/ yet. The converter
# is put on the PATH as the README asks.
check_readme() {
  local tool="$1" block="$2" file="$3"
  shift 3
  rm -rf readme && mkdir -p readme/docs readme/bin
  ln -s "$conv" readme/bin/orvenna-convert
  printf 'pump\r\n' >readme/docs/Pump_Main.htm
  awk -v b="$block" '$0 == "```" b {on = 1; next} on && $0 == "```" {exit} on' "$readme" \
    >"readme/$file"
  [ -s "readme/$file" ] || fail "$tool: no $block rule in the README"
  (cd readme && PATH="$PWD/bin:$PATH" "$@" >../build.log 2>&1) ||
    { cat build.log >&2; fail "$tool: the README's rule fails on a fresh tree"; }
  [ -f readme/src/PUMP.SRC ] || fail "$tool: the README's rule made no SRC file"
  (cd readme && PATH="$PWD/bin:$PATH" "$@" -n >../build.log 2>&1)
  grep -q 'orvenna-convert' build.log && fail "$tool: the README's rule converts again"
  echo "$tool: the README's rule ok"
}
if [ -n "$readme" ]; then
  if command -v make >/dev/null; then check_readme make make Makefile make -s; fi
  if command -v ninja >/dev/null; then check_readme ninja ninja build.ninja ninja; fi
fi
echo "1 passed, 0 failed"
