# For the tests that press the viewer's keys in a real window: a private
# Xvfb display, a show folder whose module is the 16-second one of
# mkshortshow, the program started there with a timing log, and the keys
# sent to its window. Sourced after setting `name` (the test's name, for
# its lines) and `build` (the build folder), and `screen` for a screen
# other than 1024x768x24.
# shellcheck shell=bash
# shellcheck disable=SC2154 # name and build are set by the script that sources this
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "$name: $tool is missing (scripts/install-deps installs it)"; exit 1; }
done
out=$(mktemp -d "${TMPDIR:-/tmp}/vorn-$name-XXXXXX")
pid="" xpid="" window=""
# KEEP=1 keeps the folder, with the program's console, timing log and keys.
# `helpers` may name more processes to end with it (a window manager).
helpers=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; for p in $helpers; do kill "$p" 2>/dev/null; done
      [ -n "$xpid" ] && kill "$xpid" 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$out"' EXIT
fail() { echo "$name: $*"; [ -z "${KEEP:-}" ] || echo "$name: kept $out"; echo "$name: 0 passed, 1 failed"; exit 1; }

mkdir "$out/data"
for file in "$PWD"/data/*; do ln -s "$file" "$out/data/"; done
rm "$out/data/vorn.it"
"$build/mkshortshow" "$out/data/vorn.it" >/dev/null || fail "mkshortshow failed"

Xvfb -displayfd 3 -screen 0 "${screen:-1024x768x24}" -nolisten tcp 3>"$out/display" >"$out/xvfb.log" 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.05; done
[ -s "$out/display" ] || fail "Xvfb did not start"
DISPLAY=":$(cat "$out/display")"
export DISPLAY

# Under the sanitizers (an unoptimised build that checks every access) the
# show runs several times slower: the time limits are three times as long
# and the frames counted a third.
slow=1
grep -q '^VORN_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && slow=3

now() { python3 -c 'import time; print(f"{time.monotonic():.6f}")'; }
# A console line, for at most 10 s (times slow).
wait_for() {
  local deadline=$((SECONDS + 10 * slow))
  until tr '\r' '\n' <"$out/log.txt" | grep -q "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no \"$1\" within $((10 * slow)) s: $(tail -c 300 "$out/log.txt")"
    sleep 0.05
  done
}
key() { xdotool key --window "$window" "$@"; }
# Frames (or colour steps) come in the second after now (or the $2 seconds);
# fails with $1 before its line otherwise.
goes_on() {
  local t
  t=$(now)
  sleep "${2:-1}"
  [ "$(awk -v t="$t" '($1 == "frame" || $1 == "colours") && $2 > t' "$out/timing.log" | wc -l)" -ge $((20 / slow)) ] ||
    fail "${1:-}the show stood still"
}

# Starts the program in the show folder with the options given (and a timing
# log, out/timing.log), and the settings in the array show_env, should the
# sourcing script set it, in its environment; waits for its first scene and
# finds its window.
# Under AddressSanitizer: a real window brings in the X server's OpenGL
# (Mesa's llvmpipe, which compiles code as it runs) and D-Bus, whose stacks
# the sanitizer cannot walk slowly without deadlocking in the unwinder, and
# which leave blocks of their own at exit; so stacks are walked fast and
# leaks are left to the runs without a window.
start_show() {
  : >"$out/log.txt"
  : >"$out/timing.log"
  (cd "$out" && exec env -u SDL_VIDEODRIVER ASAN_OPTIONS="${ASAN_OPTIONS:-}:fast_unwind_on_malloc=1:detect_leaks=0" \
    ${show_env[@]+"${show_env[@]}"} "$build/vorn" --scale 1 --timing-log "$out/timing.log" "$@") >"$out/log.txt" 2>&1 &
  pid=$!
  wait_for 'And now, my friends'
  window=$(xdotool search --sync --name 'V O R N' | head -n 1)
  [ -n "$window" ] || fail "no window"
}

# Waits up to $1 milliseconds (times slow) for the program to end; sets `status` and
# `took_ms`, the milliseconds it took, or fails.
# shellcheck disable=SC2034 # took_ms and status are for the sourcing script
wait_end() {
  local start=${EPOCHREALTIME/./} limit=$(($1 * slow))
  while kill -0 "$pid" 2>/dev/null; do
    [ $(( (${EPOCHREALTIME/./} - start) / 1000 )) -le "$limit" ] || fail "still running $limit ms after it was asked to end"
    sleep 0.01
  done
  took_ms=$(( (${EPOCHREALTIME/./} - start) / 1000 ))
  status=0
  wait "$pid" || status=$?
  pid=""
}
