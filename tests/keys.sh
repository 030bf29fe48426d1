#!/usr/bin/env bash
# The viewer's keys in a real window (a private Xvfb display) with the
# 16-second module of mkshortshow, played silently: Right jumps to the next
# scene and its first frame is up within a second of the key, Space holds the
# picture until Space again (frames come again after it), Home starts the
# show again, Escape leaves with status 0. Times come from the timing log
# (monotonic clock).
#
#   bash tests/keys.sh BUILD-DIR        (run by CTest from the source folder)
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
name=keys
source tests/window.bash
# shellcheck disable=SC2119 # the whole show, with no options
start_show
sleep 1.5

right=$(now); key Right
wait_for 'Jumping to '
# The next scene after the one running when the key was read (the intro, or
# psychadelic on a loaded machine).
want=$(awk -v s="intro psychadelic jupiter bump rotozoom fuse rain credits" \
  'BEGIN { split(s, names) } $1 == "scene" { for (i in names) if (names[i] == $3) at = i } $1 == "jump" { print names[at + 1] "/" $3; exit }' \
  "$out/timing.log")
[ "${want%/*}" = "${want#*/}" ] || fail "Right jumped to ${want#*/}, not the next scene, ${want%/*}"
sleep 2
# The new scene's first frame: the first after the music goes on (silently,
# it reports what is heard once, as it starts).
first=$(awk -v t="$right" '$1 == "played" && $2 > t { live = 1 } live && $1 == "frame" { print $2; exit }' \
  "$out/timing.log")
[ -n "$first" ] || fail "no frame after the jump"
jump_ms=$(awk -v a="$right" -v b="$first" 'BEGIN { printf "%d", (b - a) * 1000 }')

pause=$(now); key space
sleep 2
resume=$(now); key space
sleep 1
# Nothing presented from 150 ms after the first Space (the time to start
# xdotool included) to the second; frames again after.
held=$(awk -v a="$pause" -v b="$resume" '($1 == "frame" || $1 == "colours") && $2 > a + 0.15 && $2 < b' \
  "$out/timing.log" | wc -l)
after=$(awk -v b="$resume" '($1 == "frame" || $1 == "colours") && $2 > b' "$out/timing.log" | wc -l)

key Home
wait_for 'Jumping to intro'
sleep 1
key Escape
wait_end 10000
echo "keys: Right to the first frame of the next scene: $jump_ms ms; frames while paused: $held; presents in the second after: $after"
[ "$status" -eq 0 ] || fail "status $status after Escape, not 0"
[ "$jump_ms" -le $((1000 * slow)) ] || fail "the jump took $jump_ms ms (more than $slow s)"
[ "$held" -eq 0 ] || fail "$held frames were presented while paused"
# (Under the sanitizers, whose unoptimised build draws the heavier scenes at a
# frame or two a second, one present shows that the show went on.)
[ "$after" -ge $((slow > 1 ? 1 : 10)) ] || fail "only $after presents in the second after going on"
tr '\r' '\n' <"$out/log.txt" | grep -q '^Leaving the vorn\.\.\.$' || fail "no 'Leaving the vorn...'"
echo "keys: 1 passed, 0 failed"
