#!/usr/bin/env bash
# --loop with the 16-second module of mkshortshow and no window: every round
# prints its lines in full, and the process's memory, threads and open files
# in round 4 are those of round 2 (after three rounds and after one; should
# memory differ, rounds 4 and 6 are compared too; memory is not compared
# under AddressSanitizer); Ctrl-C (SIGTERM here) then ends it with status 0.
#
#   bash tests/loop.sh BUILD-DIR        (run by CTest from the source folder)
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
out=$(mktemp -d "${TMPDIR:-/tmp}/vorn-loop-XXXXXX")
pid=""
# For apart, which puts the main thread's lines back on lines of their own
# (no server is started).
source scripts/session.sh
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$out"; stop_session' EXIT

mkdir "$out/data"
for file in "$PWD"/data/*; do ln -s "$file" "$out/data/"; done
rm "$out/data/vorn.it"
"$build/mkshortshow" "$out/data/vorn.it" >/dev/null || { echo "loop: mkshortshow failed"; exit 1; }

fail() { echo "loop: $*"; echo "loop: 0 passed, 1 failed"; exit 1; }

: >"$out/log.txt"
# One malloc arena: with one per thread, each round's new threads may take
# different arenas, and the resident memory then wanders by a megabyte or
# more with no block lost.
(cd "$out" && exec env SDL_VIDEODRIVER=dummy MALLOC_ARENA_MAX=1 "$build/vorn" --loop) >"$out/log.txt" 2>&1 &
pid=$!
# Under AddressSanitizer the process's memory says little: the sanitizer
# holds freed blocks back for a while and keeps a record of every thread that
# has ended (two a round). Its leak check when the program ends (a report
# there fails the status check below) stands in for the comparison.
sanitized=0
grep -q '^VORN_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && sanitized=1

# The process's largest resident memory (KiB) over seconds 1 to 9 of round
# n (the scenes load and free their pictures, so one moment says little),
# its threads and its open files.
sample() {
  local n=$1 deadline=$((SECONDS + 40)) rss=0 now
  while [ "$(grep -c 'And now, my friends' "$out/log.txt")" -lt "$n" ]; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended before round $n: $(tail -n 3 "$out/log.txt")"
    [ "$SECONDS" -lt "$deadline" ] || fail "round $n did not start within 40 s"
    sleep 0.05
  done
  sleep 1
  for _ in $(seq 80); do
    now=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
    [ "$now" -gt "$rss" ] && rss=$now
    sleep 0.1
  done
  # shellcheck disable=SC2012 # names under /proc are numbers
  echo "$rss $(ls "/proc/$pid/task" | wc -l) $(ls "/proc/$pid/fd" | wc -l)"
}
read -r rss2 threads2 files2 < <(sample 2)
read -r rss4 threads4 files4 < <(sample 4)
last_round=4 grew=$((rss4 - rss2))
if [ "$grew" -gt 8 ] && [ "$sanitized" -eq 0 ]; then
  # Two rounds more: memory lost every round grows again, while a single
  # wander of the allocator's (seen once in many runs, under load) does not.
  read -r rss6 _ _ < <(sample 6)
  echo "loop: round 4 had $grew KiB more than round 2; round 6: $rss6 KiB"
  last_round=6 grew=$((rss6 - rss4 < grew ? rss6 - rss4 : grew))
fi
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
echo "loop: round 2: $rss2 KiB, $threads2 threads, $files2 open files; round 4: $rss4 KiB, $threads4 threads, $files4 open files"

[ "$status" -eq 0 ] || fail "status $status after SIGTERM, not 0"
[ "$threads4" -eq "$threads2" ] || fail "threads grew from $threads2 to $threads4"
[ "$files4" -eq "$files2" ] || fail "open files grew from $files2 to $files4"
if [ "$sanitized" -eq 1 ]; then
  echo "loop: memory not compared under AddressSanitizer"
else
  [ "$grew" -le 8 ] || fail "memory grew by $grew KiB (more than two pages) from round to round"
fi

# Every round before the last in full, the last up to the stop: the main
# thread's lines in their order and the show thread's in theirs (the two
# threads' lines may interleave either way; a frame-rate line may precede a
# line; a main thread's line that fell inside one the show thread writes a
# piece at a time is put back before it, see apart).
apart "$out/log.txt" | tr '\r' '\n' | sed -E 's/^FPS: [0-9]+//; s/^-\*- .* -\*-$/-*- (home page) -*-/' >"$out/lines.txt"
check_order() {
  local name=$1 pattern=$2 last=$3 rounds
  shift 3
  grep -E "$pattern" "$out/lines.txt" >"$out/$name.txt"
  rounds=$( { for _ in $(seq $((last_round - 1))); do printf '%s\n' "$@"; done; } )
  printf '%s\n' "$rounds" "$last" | cmp -s - "$out/$name.txt" ||
    fail "the $name thread's lines differ: $(printf '%s\n' "$rounds" "$last" | diff - "$out/$name.txt" | head -n 6 | tr '\n' ' ')"
}
check_order main '^(Vorn version|Loading\.\.\.|Waiting for (libmikmod|vorn) thread|-\*- |Thanks for watching|Leaving the vorn)' \
  "$(printf '%s\n' 'Vorn version 16.845' 'Loading...' 'Waiting for libmikmod thread to exit...' \
       'Waiting for vorn thread to exit...' 'Leaving the vorn...')" \
  'Vorn version 16.845' 'Loading...' 'Waiting for libmikmod thread to exit...' \
  'Waiting for vorn thread to exit...' '-*- (home page) -*-' 'Thanks for watching. Greetings to everyone who still writes demos.'
check_order show '^(Allocating memory|And now, my friends|Cleaning up)' 'Allocating memory...
And now, my friends, the action begins.  Hopefully.' \
  'Allocating memory...' 'And now, my friends, the action begins.  Hopefully.' 'Cleaning up....'
echo "loop: 1 passed, 0 failed"
