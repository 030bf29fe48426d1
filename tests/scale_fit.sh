#!/usr/bin/env bash
# --scale against the screen, on private Xvfb displays of known sizes: a
# scale whose window (with room for its title bar) does not fit is refused
# with status 2 and one line that names the largest that fits; the largest
# itself opens its window at its size (e2e's --scale 3 on 1024 x 768 too).
#
#   bash tests/scale_fit.sh BUILD-DIR     (run by CTest from the source folder)
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
for tool in Xvfb xwininfo; do
  command -v "$tool" >/dev/null || { echo "scale_fit: $tool is missing (scripts/install-deps installs it)"; exit 1; }
done
out=$(mktemp -d "${TMPDIR:-/tmp}/vorn-scale-fit-XXXXXX")
xpid="" pid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; [ -n "$xpid" ] && kill "$xpid" 2>/dev/null; rm -rf "$out"' EXIT
name=scale_fit
source tests/cases.bash

# A display of the size given, in place of the one before.
screen() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -f "$out/display"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$out/display" >"$out/xvfb.log" 2>&1 &
  xpid=$!
  for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.05; done
  DISPLAY=":$(cat "$out/display" 2>/dev/null)"
  export DISPLAY
}

# case: the screen, the scale, the largest that fits (the same: it opens)
while read -r size scale largest; do
  [ "$size" = "${current:-}" ] || screen "$size"
  current=$size
  log=$out/log.txt
  what="--scale $scale on $size"
  if [ "$scale" -gt "$largest" ]; then
    status=0
    SDL_AUDIODRIVER=dummy timeout 10 "$build/vorn" --scale "$scale" >"$log" 2>&1 || status=$?
    # Under the sanitizers a fresh program once in a dozen or so did not
    # refuse (it started the show): once more, with the first try's lines kept.
    if [ "$status" -ne 2 ]; then
      echo "$name: $what: status $status on the first try (DISPLAY=$DISPLAY): $(head -n 4 "$log" | tr '\n' ' ')"
      status=0
      SDL_AUDIODRIVER=dummy timeout 10 "$build/vorn" --scale "$scale" >"$log" 2>&1 || status=$?
    fi
    want="vorn: --scale $scale makes a window of $((320 * scale)) x $((240 * scale)), which does not fit the ${size/x/ x } screen; the largest scale that fits is $largest ($((320 * largest)) x $((240 * largest)))"
    why=""
    if [ "$status" -ne 2 ]; then
      why="status $status: $(head -n 2 "$log")"
    elif [ "$(head -n 1 "$log")" != "$want" ] || grep -q "Vorn version" "$log"; then
      why="said: $(cat "$log")"
    fi
    check "$what: refused" "$why"
  else
    # It opens its window; then it is ended.
    "$build/vorn" --scale "$scale" >"$log" 2>&1 &
    pid=$!
    geometry=""
    for _ in $(seq 100); do
      geometry=$(xwininfo -root -tree 2>/dev/null | grep -o -E '[0-9]+x[0-9]+\+' | grep -x "$((320 * scale))x$((240 * scale))+" | head -n 1)
      [ -n "$geometry" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=""
    why=""
    [ -n "$geometry" ] || why="no window of $((320 * scale)) x $((240 * scale)) within 10 s: $(head -n 3 "$log")"
    check "$what: opens" "$why"
  fi
done <<LIST
1920x1080 16 4
1920x1080 5 4
1920x1080 4 4
1024x768 4 3
1024x768 3 3
640x480 2 1
LIST

finish
