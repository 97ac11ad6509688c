#!/usr/bin/env bash
# The manual pages as man shows them: they format without a warning from
# groff (the check lintian makes), their NAME lines give whatis entries, and
# orvenna-convert(1) holds every option and exit status that the program's
# --help names, and the sections written for it.
#   man_test.sh PROGRAM ORVENNA_CONVERT_PAGE ORVENNA_PAGE
set -uo pipefail
program=$1
convert_page=$2
window_page=$3
failures=0
fail() {
  echo "$*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for page in "$convert_page" "$window_page"; do
  LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" \
    >/dev/null 2>"$work/warnings"
  [ -s "$work/warnings" ] && fail "$page: groff warns: $(cat "$work/warnings")"
  whatis=$(lexgrog "$page" 2>&1)
  case "$whatis" in
    *": \"orvenna"*" - "*) ;;
    *) fail "$page: no whatis entry: $whatis" ;;
  esac
done

# The pages as text, one line per paragraph, without hyphenation.
plain() { LC_ALL=C.UTF-8 MANWIDTH=1000 MAN_KEEP_FORMATTING=0 man -l "$1" 2>/dev/null | col -b; }
plain "$convert_page" >"$work/convert.txt"
plain "$window_page" >"$work/window.txt"
# A section's lines: from its heading to the next heading.
section() { sed -n "/^$2\$/,/^[A-Z]/p" "$1" | sed '1d;$d'; }

help=$("$program" --help)
# Options: the words that start with - on the lines of --help that list one;
# each must head an item of OPTIONS.
options=$(grep -E '^ +-' <<<"$help" | grep -oE '(^|[ ,])--?[a-zA-Z][a-zA-Z0-9-]*' |
  sed 's/^[ ,]//' | sort -u)
[ -n "$options" ] || fail "no options found in $program --help"
option_items=$(section "$work/convert.txt" OPTIONS | grep -E '^ {7}-')
for option in $options; do
  grep -qE "(^| |,)$option([ ,=]|$)" <<<"$option_items" ||
    fail "$convert_page: option $option is not in OPTIONS"
done

# Exit statuses: every number that --help's exit status text gives is an
# item of EXIT STATUS.
statuses=$(sed -n '/^Exit status:/,$p' <<<"$help" | grep -oE '(^|[ (;])[0-9]+ ' | tr -dc '0-9\n' |
  sort -un)
[ -n "$statuses" ] || fail "no exit statuses found in $program --help"
exit_items=$(section "$work/convert.txt" "EXIT STATUS")
for status in $statuses; do
  grep -qE "^ +$status +[A-Z]" <<<"$exit_items" ||
    fail "$convert_page: exit status $status is not in EXIT STATUS"
done

for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" WARNINGS FILES EXAMPLES "SEE ALSO"; do
  grep -qx "$section" "$work/convert.txt" || fail "$convert_page: no section $section"
done
for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" FILES "SEE ALSO"; do
  grep -qx "$section" "$work/window.txt" || fail "$window_page: no section $section"
done
section "$work/window.txt" FILES | grep -q 'settings\.ini' ||
  fail "$window_page: FILES does not name settings.ini"

[ $failures -eq 0 ] &&
  echo "manual pages: no groff warnings; $(wc -w <<<"$options") options and $(wc -w <<<"$statuses") exit statuses of --help in orvenna-convert(1)"
exit $((failures > 0))
