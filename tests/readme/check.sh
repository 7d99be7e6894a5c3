#!/usr/bin/env bash
# Runs the sessions of a Markdown file (the README) and compares what each command prints with
# the text shown under it, byte for byte, trailing blanks included.
# usage: bash check.sh BIN_DIR FILE.md   (BIN_DIR holds marlo and aut2dot)
#
# A session is a fenced block whose first line starts with "$ ". Each "$ " line is a command,
# run by bash; the lines after it, up to the next command or the end of the block, are what it
# writes, standard output and standard error together, as a terminal shows them. Every session
# of the file runs in one scratch directory that holds a copy of examples/, in the order of the
# file, so a file written by one command is there for the commands after it. So, to add an
# example to the README, write it as a session; nothing else is needed.
#
# In the shown text:
#   - a line "..." stands for any lines, none included (the first line after it resumes);
#   - a log timestamp at the start of a line and an elapsed-time line ("0.042s") match any;
#   - "$ cat FILE" of a FILE that does not exist yet writes the lines shown under it into
#     FILE, so that a session shows the input it runs on.
# A session that cannot run here is preceded, on the line just before its fence, by
# "<!-- readme-test: skip REASON -->", which the rendered file does not show.
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: bash check.sh BIN_DIR FILE.md" >&2
  exit 2
fi
bin=$(realpath "$1")
doc=$(realpath "$2")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scratch=$work/cwd
mkdir "$scratch"
cp -r "$root/examples" "$scratch/"
export PATH="$bin:$PATH"

passed=0
failed=0
skipped=0

mask() {
  sed -E -e 's#^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} #TIMESTAMP #' \
    -e 's#^[0-9]+\.[0-9]{3}s$#ELAPSED#'
}

# matches EXPECTED ACTUAL: whether the actual lines are the expected ones, each "..." standing
# for any lines up to the first that equals the line after it.
matches() {
  local -a want got
  mapfile -t want <"$1"
  mapfile -t got <"$2"
  local i=0 j=0
  while [ "$i" -lt "${#want[@]}" ]; do
    if [ "${want[i]}" = "..." ]; then
      i=$((i + 1))
      [ "$i" -lt "${#want[@]}" ] || return 0
      while [ "$j" -lt "${#got[@]}" ] && [ "${got[j]}" != "${want[i]}" ]; do j=$((j + 1)); done
      [ "$j" -lt "${#got[@]}" ] || return 1
    fi
    [ "$j" -lt "${#got[@]}" ] && [ "${got[j]}" = "${want[i]}" ] || return 1
    i=$((i + 1))
    j=$((j + 1))
  done
  [ "$j" -eq "${#got[@]}" ]
}

# step LINE COMMAND: runs COMMAND, whose shown text is in $work/shown.
step() {
  local line=$1 command=$2
  if [[ $command =~ ^cat\ ([^ ]+)$ ]] && [ ! -e "$scratch/${BASH_REMATCH[1]}" ]; then
    cp "$work/shown" "$scratch/${BASH_REMATCH[1]}"
    return
  fi
  (cd "$scratch" && bash -c "$command") </dev/null >"$work/raw" 2>&1
  mask <"$work/raw" >"$work/actual"
  mask <"$work/shown" >"$work/expected"
  if matches "$work/expected" "$work/actual"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "$(basename "$doc"):$line: \$ $command"
    echo "  output differs (--- shown, +++ actual):"
    diff -u --label shown --label actual "$work/expected" "$work/actual" | sed 's/^/    /'
  fi
}

# session: runs the block collected in the array block (from line start of the file).
session() {
  local k line="" command=""
  : >"$work/shown"
  for ((k = 0; k < ${#block[@]}; k++)); do
    if [[ ${block[k]} == '$ '* ]]; then
      if [ -n "$command" ]; then step "$line" "$command"; fi
      command=${block[k]#\$ }
      line=$((start + k))
      : >"$work/shown"
    else
      printf '%s\n' "${block[k]}" >>"$work/shown"
    fi
  done
  step "$line" "$command"
}

n=0
inside=no
skip=no
previous=""
block=()
start=0
while IFS= read -r text || [ -n "$text" ]; do
  n=$((n + 1))
  if [[ $text == '```'* ]]; then
    if [ "$inside" = no ]; then
      inside=yes
      block=()
      start=$((n + 1))
      [[ $previous == '<!-- readme-test: skip'* ]] && skip=yes || skip=no
    else
      inside=no
      if [ "${#block[@]}" -gt 0 ] && [[ ${block[0]} == '$ '* ]]; then
        if [ "$skip" = yes ]; then skipped=$((skipped + 1)); else session; fi
      fi
    fi
  elif [ "$inside" = yes ]; then
    block+=("$text")
  fi
  previous=$text
done <"$doc"

echo "$passed passed, $failed failed, $skipped session(s) skipped"
[ "$passed" -gt 0 ] && [ "$failed" -eq 0 ]
