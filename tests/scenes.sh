#!/usr/bin/env bash
# Every scene rendered alone (--scene NAME --frame-hashes), from its keyframe,
# against its slice of the whole show's golden list: the same frames, frame
# for frame from the scene's first, random numbers included, and as much
# sound as frames (the last scene's runs on to the music's end, as the whole
# show's does). Then a scene whose keyframe file belongs to other data: the
# program says so and renders the scenes before it unseen, to the same frames.
#
#   bash tests/scenes.sh BUILD-DIR        (run by CTest from the source folder)
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
golden=tests/golden/hashes.txt
out=$(mktemp -d "${TMPDIR:-/tmp}/vorn-scenes-XXXXXX")
trap 'rm -rf "$out"' EXIT

scenes=$(awk '$1 == "frame" && $4 != "end" && !seen[$4]++ { print $4 }' "$golden")
last=$(echo "$scenes" | tail -n 1)
passed=0 failed=0
for scene in $scenes; do
  status=0
  "$build/vorn" --scene "$scene" --frame-hashes "$out/$scene.txt" >"$out/$scene.log" 2>&1 || status=$?
  # The scene's frames in the whole show, numbered from its first.
  awk -v s="$scene" '$1 == "frame" && $4 == s { print "frame", n++, $3, $4 }' "$golden" >"$out/want.txt"
  if [ "$scene" = "$last" ]; then
    # To the music's end: the black frames after the show come too.
    awk -v s="$scene" '$1 == "frame" && ($4 == s || (on && $4 == "end")) { on = 1; print "frame", n++, $3, $4 }' \
      "$golden" >"$out/want.txt"
  fi
  grep '^frame ' "$out/$scene.txt" >"$out/got.txt" 2>/dev/null
  frames=$(grep -c . "$out/got.txt")
  seconds=$(grep -c '^second ' "$out/$scene.txt")
  want_seconds=$(( (frames * 735 + 44099) / 44100 ))
  why=""
  if [ "$status" -ne 0 ]; then
    why="status $status: $(tail -n 1 "$out/$scene.log")"
  elif ! cmp -s "$out/want.txt" "$out/got.txt"; then
    first=$(diff "$out/want.txt" "$out/got.txt" | sed -n 2p)
    why="$frames frames against $(grep -c . "$out/want.txt") in the whole show; first difference: $first"
  elif [ "$scene" != "$last" ] && [ "$seconds" -ne "$want_seconds" ]; then
    why="$seconds seconds of sound for $frames frames (want $want_seconds)"
  elif [ "$scene" = "$(echo "$scenes" | head -n 1)" ] &&
       ! cmp -s <(grep '^second ' "$out/$scene.txt" | head -n $((seconds - 1))) \
                <(grep '^second ' "$golden" | head -n $((seconds - 1))); then
    # The first scene's clip starts with the music: its whole seconds are the show's.
    why="its sound differs from the whole show's"
  fi
  if [ -z "$why" ]; then
    echo "scenes: $scene: $frames frames as in the whole show"
    passed=$((passed + 1))
  else
    echo "scenes: $scene: $why"
    failed=$((failed + 1))
  fi
done
# Data with one more file than the keyframes were made for.
mkdir -p "$out/other/data"
cp data/* "$out/other/data/"
echo "not the show's" >"$out/other/data/notes.txt"
status=0
(cd "$out/other" && "$build/vorn" --scene fuse --frame-hashes "$out/other.txt") >"$out/other.log" 2>&1 || status=$?
awk '$1 == "frame" && $4 == "fuse" { print "frame", n++, $3, $4 }' "$golden" >"$out/want.txt"
said="vorn: data/vorn.keys cannot be used (it was made for other pictures, palettes or music than data/ holds): a jump runs the scenes before its target unseen."
if [ "$status" -eq 0 ] && grep -qxF "$said" <(tr -d '\r' <"$out/other.log") &&
   cmp -s "$out/want.txt" <(grep '^frame ' "$out/other.txt"); then
  echo "scenes: fuse with keyframes of other data: said so, and the same frames"
  passed=$((passed + 1))
else
  echo "scenes: fuse with keyframes of other data: status $status; $(head -n 3 "$out/other.log" | tr '\n' ' ')"
  failed=$((failed + 1))
fi
echo "scenes: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
