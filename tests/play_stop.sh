#!/usr/bin/env bash
# ./play ends at once on a Ctrl-C at any moment: while it checks the
# packages, checks the build, asks the sound server, or once the show runs.
# The Ctrl-C goes to ./play's process group, as a terminal sends it; each
# run must end within two seconds of it, with status 130 before the show
# (0 once the show has started: the viewer left it), and must not say that
# anything failed.
#   bash tests/play_stop.sh BUILD_DIR    (./play uses build/ of the source
#                                         tree; another build folder skips)
set -uo pipefail
cd "$(dirname "$0")/.." || exit
build=$(cd "${1:-build}" && pwd)
if [ "$build" != "$PWD/build" ] || [ ! -x build/vorn ]; then
  echo "play_stop: ./play uses $PWD/build, not $build: skipped"
  exit 0
fi
source scripts/session.sh
trap stop_session EXIT
out=$session_dir
# A sound server that answers, as on a desktop: the launcher asks it.
start_pulse || exit 1

# Job control: each run in a process group of its own, with Ctrl-C at its
# default (a script's background job would ignore it, and so would ./play).
set -m
failed=0
for at in 0.02 0.1 0.25 0.5 1 3; do
  log=$out/play-$at.log
  env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy ./play >"$log" 2>&1 </dev/null &
  pid=$!
  sleep "$at"
  kill -INT -- -"$pid" 2>/dev/null
  sent=$(date +%s%N)
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "play_stop: Ctrl-C at ${at}s: ./play still runs after 5 s"
    kill -KILL -- -"$pid"
    failed=1
  fi
  wait "$pid"
  status=$?
  took_ms=$((($(date +%s%N) - sent) / 1000000))
  said=$(grep -a -E 'failed|Error' "$log" | head -1)
  ok=1
  { [ "$status" -eq 130 ] || { [ "$status" -eq 0 ] && grep -q 'Leaving the vorn' "$log"; }; } &&
    [ "$took_ms" -lt 2000 ] && [ -z "$said" ] && ok=0
  printf 'play_stop: Ctrl-C at %4ss: status %3d, ended %d.%02ds after it%s\n' "$at" "$status" \
    $((took_ms / 1000)) $((took_ms % 1000 / 10)) \
    "${said:+; said: $said}"
  if [ "$ok" -ne 0 ]; then
    failed=1
    tail -5 "$log"
  fi
done
exit $failed
