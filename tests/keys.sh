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
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "keys: $tool is missing (scripts/install-deps installs it)"; exit 1; }
done
out=$(mktemp -d "${TMPDIR:-/tmp}/vorn-keys-XXXXXX")
pid="" xpid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; [ -n "$xpid" ] && kill "$xpid" 2>/dev/null; rm -rf "$out"' EXIT
fail() { echo "keys: $*"; echo "keys: 0 passed, 1 failed"; exit 1; }

mkdir "$out/data"
for file in "$PWD"/data/*; do ln -s "$file" "$out/data/"; done
rm "$out/data/vorn.it"
"$build/mkshortshow" "$out/data/vorn.it" >/dev/null || fail "mkshortshow failed"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$out/display" >"$out/xvfb.log" 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.05; done
[ -s "$out/display" ] || fail "Xvfb did not start"
DISPLAY=":$(cat "$out/display")"
export DISPLAY

: >"$out/log.txt"
# Under AddressSanitizer: a real window brings in the X server's OpenGL
# (Mesa's llvmpipe, which compiles code as it runs) and D-Bus, whose stacks
# the sanitizer cannot walk slowly without deadlocking in the unwinder, and
# which leave blocks of their own at exit; so stacks are walked fast and
# leaks are left to the runs without a window.
(cd "$out" && exec env -u SDL_VIDEODRIVER ASAN_OPTIONS="${ASAN_OPTIONS:-}:fast_unwind_on_malloc=1:detect_leaks=0" \
  "$build/vorn" --scale 1 --timing-log "$out/timing.log") \
  >"$out/log.txt" 2>&1 &
pid=$!
now() { python3 -c 'import time; print(f"{time.monotonic():.6f}")'; }
wait_for() {  # a console line, for at most 10 s
  local deadline=$((SECONDS + 10))
  until tr '\r' '\n' <"$out/log.txt" | grep -q "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no \"$1\" within 10 s: $(tail -c 300 "$out/log.txt")"
    sleep 0.05
  done
}
wait_for 'And now, my friends'
window=$(xdotool search --sync --name 'V O R N' | head -n 1)
[ -n "$window" ] || fail "no window"
key() { xdotool key --window "$window" "$1"; }
sleep 1.5

right=$(now); key Right
wait_for 'Jumping to psychadelic'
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
after=$(awk -v b="$resume" '$1 == "frame" && $2 > b' "$out/timing.log" | wc -l)

key Home
wait_for 'Jumping to intro'
sleep 1
key Escape
status=0
wait "$pid" || status=$?
pid=""
echo "keys: Right to the first frame of the next scene: $jump_ms ms; frames while paused: $held; frames in the second after: $after"
[ "$status" -eq 0 ] || fail "status $status after Escape, not 0"
[ "$jump_ms" -le 1000 ] || fail "the jump took $jump_ms ms (more than 1 s)"
[ "$held" -eq 0 ] || fail "$held frames were presented while paused"
[ "$after" -ge 10 ] || fail "only $after frames in the second after going on"
tr '\r' '\n' <"$out/log.txt" | grep -q '^Leaving the vorn\.\.\.$' || fail "no 'Leaving the vorn...'"
echo "keys: 1 passed, 0 failed"
