#!/usr/bin/env bash
# The bash completion of orvenna-convert, driven as bash drives it: each case
# is a command line with the cursor at its end and the words the completion
# must offer. Needs bash-completion.
#   completion_test.sh COMPLETION_FILE PROGRAM
set -uo pipefail
completion=$(realpath "$1")
program=$(realpath "$2")
if [ ! -r /usr/share/bash-completion/bash_completion ]; then
  echo "bash-completion is not installed" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The completion runs "orvenna-convert --help" from PATH, as the shell would.
mkdir "$work/bin" "$work/here"
ln -s "$program" "$work/bin/orvenna-convert"
cd "$work/here"
mkdir -- docs src "-odd folder" "with space"
touch doc.txt stamp.txt

# Prints what the completion offers for LINE, sorted, one per line.
complete_line() {
  PATH="$work/bin:$PATH" bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    COMP_LINE=$2
    COMP_POINT=${#COMP_LINE}
    read -r -a COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _orvenna_convert orvenna-convert "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$completion" "$1"
}

failures=0
# line|expected words, separated by spaces ("" for none); "with space" is one word
cases=(
  "orvenna-convert --st|--stamp --strict"
  "orvenna-convert --to|--to-htm"
  "orvenna-convert -|--check --help --jobs --prune --quiet --stamp --strict --to-htm --version"
  "orvenna-convert |-odd_folder docs src with_space"
  "orvenna-convert d|docs"
  "orvenna-convert -q --prune s|src"
  "orvenna-convert --stamp s|src stamp.txt"
  "orvenna-convert --stamp=st|stamp.txt"
  "orvenna-convert --stamp out/stamp d|docs"
  "orvenna-convert -j |"
  "orvenna-convert --jobs 2 d|docs"
  "orvenna-convert docs s|src"
  "orvenna-convert docs src |"
  "orvenna-convert docs src -|--check --help --jobs --prune --quiet --stamp --strict --to-htm --version"
  "orvenna-convert --to-htm docs |"
  "orvenna-convert docs --to-htm |"
  "orvenna-convert --check docs |-odd_folder docs src with_space"
  "orvenna-convert -- -|-odd_folder"
  "orvenna-convert -- -odd docs |"
)
for case in "${cases[@]}"; do
  line=${case%%|*}
  expected=$(tr ' ' '\n' <<<"${case#*|}" | tr '_' ' ' | grep -v '^$' | sort)
  actual=$(complete_line "$line" | grep -v '^$')
  if [ "$actual" != "$expected" ]; then
    echo "completing '$line': expected [$(echo $expected)], got [$(echo $actual)]" >&2
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] && echo "completion: ${#cases[@]} command lines complete as expected"
exit $((failures > 0))
