#!/usr/bin/env bash
# The scenes' first frames as scene-starts reads them from a module, against
# the frames where each scene begins in a rendering of that module: the
# show's own module against the golden list, and the short module of
# mkshortshow against a rendering of it. A file that is no module is refused
# with one line and status 1.
#
#   bash tests/scene_starts.sh BUILD-DIR  (run by CTest from the source folder)
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
out=$(mktemp -d "${TMPDIR:-/tmp}/vorn-scene-starts-XXXXXX")
trap 'rm -rf "$out"' EXIT
name=scene_starts
source tests/cases.bash

# "NAME FIRST_FRAME SECONDS" of each scene in a list of frame hashes.
starts_of() {
  awk '$1 == "frame" && $4 != "end" && !seen[$4]++ { printf "%s %d %.3f\n", $4, $2, $2 / 60 }' "$1"
}

# The short module, in a data folder of its own beside the show's pictures.
short_show "$out"
(cd "$out" && "$build/vorn" --frame-hashes "$out/short.txt" >"$out/short.log" 2>&1)

# case: module, the hash list that says where its scenes begin
while read -r what module hashes; do
  starts_of "$hashes" >"$out/want.txt"
  start=$(date +%s.%N)
  "$build/scene-starts" "$module" >"$out/got.txt" 2>"$out/err.txt"
  status=$?
  took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
  why=""
  if [ "$status" -ne 0 ]; then
    why="status $status: $(cat "$out/err.txt")"
  elif [ "$(wc -l <"$out/want.txt")" -ne 8 ]; then
    why="the rendering $hashes does not show eight scenes"
  elif ! cmp -s "$out/want.txt" "$out/got.txt"; then
    why="$(diff "$out/want.txt" "$out/got.txt" | grep '^[<>]' | tr '\n' ' ')"
  fi
  check "$what ($took s)" "$why"
done <<LIST
show data/vorn.it tests/golden/hashes.txt
short $out/data/vorn.it $out/short.txt
LIST

# Files that lead the show nowhere: one line naming the file, status 1.
printf 'not a module\n' >"$out/text.it"
while read -r what file; do
  "$build/scene-starts" "$file" >"$out/got.txt" 2>"$out/err.txt"
  status=$?
  why=""
  if [ "$status" -ne 1 ] || [ -s "$out/got.txt" ] || [ "$(wc -l <"$out/err.txt")" -ne 1 ] ||
     ! grep -q "$file" "$out/err.txt"; then
    why="status $status, said: $(cat "$out/got.txt" "$out/err.txt")"
  fi
  check "$what" "$why"
done <<LIST
missing $out/missing.it
text $out/text.it
LIST

finish
