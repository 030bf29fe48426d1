#!/usr/bin/env bash
# --scale against the screen, on private Xvfb displays of known sizes: a
# scale whose window (with room for its title bar) does not fit is refused
# with status 2 and one line that names the largest that fits; the largest
# itself opens its window at its size (e2e's --scale 3 on 1024 x 768 too);
# and the size is read on a display that drops the first connection.
#
#   bash tests/scale_fit.sh BUILD-DIR     (run by CTest from the source folder)
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
for tool in Xvfb xwininfo; do
  command -v "$tool" >/dev/null || { echo "scale_fit: $tool is missing (scripts/install-deps installs it)"; exit 1; }
done
out=$(mktemp -d "${TMPDIR:-/tmp}/vorn-scale-fit-XXXXXX")
xpid="" pid="" relay=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; [ -n "$relay" ] && kill "$relay" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null; rm -rf "$out"' EXIT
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

# Why --scale SCALE on the current display of SIZE was not refused as it
# should be (LARGEST fits): nothing when it was.
refusal() { # refusal SIZE SCALE LARGEST
  local size=$1 scale=$2 largest=$3 status=0 want
  SDL_AUDIODRIVER=dummy timeout 10 "$build/vorn" --scale "$scale" >"$log" 2>&1 || status=$?
  want="vorn: --scale $scale makes a window of $((320 * scale)) x $((240 * scale)), which does not fit the ${size/x/ x } screen; the largest scale that fits is $largest ($((320 * largest)) x $((240 * largest)))"
  if [ "$status" -ne 2 ]; then
    echo "status $status: $(tr "\n" "|" <"$log" | head -c 400)"
  elif [ "$(head -n 1 "$log")" != "$want" ] || grep -q "Vorn version" "$log"; then
    echo "said: $(cat "$log")"
  fi
}

log=$out/log.txt
# case: the screen, the scale, the largest that fits (the same: it opens)
while read -r size scale largest; do
  [ "$size" = "${current:-}" ] || screen "$size"
  current=$size
  what="--scale $scale on $size"
  if [ "$scale" -gt "$largest" ]; then
    check "$what: refused" "$(refusal "$size" "$scale" "$largest")"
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

# A display that drops the first X connection, as a bare X server does to
# the one that comes as it starts afresh after its last client: the screen's
# size is still read (a second connection is served), and the scale refused.
screen 1920x1080
real=${DISPLAY#:}
for number in $(seq 190 199); do
  python3 tests/x_reset_first.py "$number" "$real" >"$out/relay.out" 2>"$out/relay.log" &
  relay=$!
  # Listening, or ended (the number is taken).
  for _ in $(seq 100); do
    grep -q listening "$out/relay.out" && break
    kill -0 "$relay" 2>/dev/null || break
    sleep 0.05
  done
  grep -q listening "$out/relay.out" && break
  kill "$relay" 2>/dev/null
  relay=""
done
if [ -z "$relay" ]; then
  check "--scale 5, first connection reset: refused" "no display number free in 190-199: $(cat "$out/relay.log")"
else
  why=$(DISPLAY=":$number" refusal 1920x1080 5 4)
  check "--scale 5, first connection reset: refused" "${why:+$why (the display: $(tr "\n" "|" <"$out/relay.log"))}"
fi

finish
