#!/usr/bin/env bash
# The whole show rendered frame by frame (no window, no sound device, no
# encoding) against the committed list of hashes: every frame's pixels and
# colours, and every second of the sound. On a difference it names the first
# frame that differs (number, time, bar, scene) and saves it as a PNG.
#
#   bash tests/golden.sh BUILD-DIR        (run by CTest from the source folder)
# scripts/golden-update writes the list anew after an intended change.
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
golden=tests/golden/hashes.txt
out=$(mktemp -d "${TMPDIR:-/tmp}/vorn-golden-XXXXXX")
trap 'rm -rf "$out"' EXIT

status=0
"$build/vorn" --frame-hashes "$out/hashes.txt" >"$out/log.txt" 2>&1 || status=$?
# 0 is a complete rendering.
if [ "$status" -ne 0 ]; then
  echo "golden: the rendering ended with status $status:"
  tail -n 20 "$out/log.txt"
  exit 1
fi

# The first line that differs: "frame N HASH SCENE" or "second N HASH".
first=$(awk 'NR == FNR { want[FNR] = $0; n = FNR; next }
             { if (want[FNR] != $0) { print FNR; found = 1; exit } }
             END { if (!found && FNR != n) print (FNR < n ? FNR + 1 : n + 1) }' "$golden" "$out/hashes.txt")
if [ -z "$first" ]; then
  frames=$(grep -c '^frame ' "$golden")
  seconds=$(grep -c '^second ' "$golden")
  echo "golden: all $frames frames and $seconds seconds of sound as recorded in $golden"
  echo "golden: 1 passed, 0 failed"
  exit 0
fi

expected=$(sed -n "${first}p" "$golden")
got=$(sed -n "${first}p" "$out/hashes.txt")
read -r kind number _ scene <<<"${expected:-$got}"
echo "golden: line $first differs"
echo "  expected: ${expected:-(nothing)}"
echo "  rendered: ${got:-(nothing)}"
if [ "$kind" = frame ]; then
  picture="$build/golden-frame-$number.png"
  "$build/vorn" --frame-hashes "$out/again.txt" --save-frame "$number" >/dev/null 2>&1
  if [ -f "$out/frame-$number.ppm" ] && convert "$out/frame-$number.ppm" "$picture" 2>/dev/null; then
    saved="saved as $picture"
  else
    saved="could not be saved"
  fi
  awk -v k="$number" -v s="$scene" -v p="$saved" 'BEGIN {
    t = k / 60; printf "golden: first differing frame %d at %d:%05.2f, bar %d, scene %s; %s\n",
      k, int(t / 60), t - 60 * int(t / 60), 1 + int(t / 1.92), s, p }'
else
  echo "golden: the sound differs in second $number"
fi
echo "golden: if the change is intended, run scripts/golden-update and commit $golden"
echo "golden: 0 passed, 1 failed"
exit 1
