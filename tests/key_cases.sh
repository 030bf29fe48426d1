#!/usr/bin/env bash
# The viewer's keys in the ways that once broke the show, each against a
# fresh program in a real window (the 16-second module of mkshortshow):
#  - Left then Right in the same frame: back where it was, and the show goes on;
#  - four quick Rights: four scenes on;
#  - Left then Right 100 ms apart: both count;
#  - Escape right after Left: the end, not the jump;
#  - Escape, or Ctrl-C, while paused: the end, within a second;
#  - Q: the end, as Escape, also while paused;
#  - Right while paused: the jump, and the show goes on unpaused;
#  - Space during a jump: it lands paused, and Space goes on;
#  - Escape as a round of --loop ends: the end, within a second.
#
#   bash tests/key_cases.sh BUILD-DIR        (run by CTest from the source folder)
# shellcheck disable=SC2119 # goes_on's argument (window.bash) only heads its line
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
name=key_cases
source tests/window.bash
case_name=""
# A case that fails ends its program and its subshell (see the end).
fail_case() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  echo "$name: FAIL $case_name: $*"
  exit 1
}
fail() { fail_case "$@"; }

# The last jump taken went to scene $1, and that scene began after it
# (within 3 s).
lands_on() {
  local deadline=$((SECONDS + 3 * slow)) got
  while :; do
    got=$(awk '$1 == "jump" { target = $3; landed = "" } $1 == "scene" && target != "" && landed == "" { landed = $3 }
               END { print target "/" landed }' "$out/timing.log")
    [ "$got" = "$1/$1" ] && return
    [ "$SECONDS" -lt "$deadline" ] || fail_case "the last jump and the scene after it: $got, not $1/$1"
    sleep 0.05
  done
}
scenes=(intro psychadelic jupiter bump rotozoom fuse rain credits)
# Before keys: marks the log. After them: the scene $1 scenes on from the one
# running when the first key after the mark was read (within the show).
mark() { mark=$(wc -l <"$out/timing.log"); }
from_mark() {
  local n i
  n=$(awk -v m="$mark" '$1 == "key" && NR > m { exit } $1 == "scene" { name = $3 } END { print name }' "$out/timing.log")
  for i in "${!scenes[@]}"; do [ "${scenes[$i]}" = "$n" ] && break; done
  i=$((i + $1)); [ "$i" -gt 7 ] && i=7; [ "$i" -lt 0 ] && i=0
  echo "${scenes[$i]}"
}
paused_now() { [ "$(awk '$1 == "pause" { state = $3 } END { print state }' "$out/timing.log")" = on ]; }
# The program ends within a second, with status 0 and "Leaving the vorn...".
ends() {
  wait_end 1000
  [ "$status" -eq 0 ] || fail_case "status $status, not 0"
  tr '\r' '\n' <"$out/log.txt" | grep -q '^Leaving the vorn\.\.\.$' || fail_case "no 'Leaving the vorn...'"
  echo "$name: PASS $case_name: ended in $took_ms ms"
}
finish() { key Escape; ends; }

left_right_in_one_frame() {
  start_show --scene bump; sleep 0.2
  mark; key --delay 1 Left Right; lands_on "$(from_mark 0)"; goes_on; finish
}

four_quick_rights() {
  start_show --scene psychadelic; sleep 1
  mark; key --delay 20 Right Right Right Right; lands_on "$(from_mark 4)"; goes_on; finish
}

left_then_right_100ms() {
  start_show --scene rotozoom; sleep 1
  mark; key Left; sleep 0.1; key Right; lands_on "$(from_mark 0)"; goes_on; finish
}

escape_right_after_left() {
  start_show --scene jupiter; sleep 1
  key --delay 5 Left Escape; ends
}

escape_while_paused() {
  start_show --scene jupiter; sleep 1
  key space; sleep 1.2; paused_now || fail_case "Space did not pause"; key Escape; ends
}

q_ends() {
  start_show --scene jupiter; sleep 1
  key q; ends
}

q_while_paused() {
  start_show --scene jupiter; sleep 1
  key space; sleep 1.2; paused_now || fail_case "Space did not pause"; key q; ends
}

ctrl_c_while_paused() {
  start_show --scene jupiter; sleep 1
  key space; sleep 1.2; kill -INT "$pid"; ends
}

right_while_paused() {
  start_show --scene jupiter; sleep 1
  key space; sleep 0.5; mark; key Right; lands_on "$(from_mark 1)"; paused_now && fail_case "still paused after the jump"; goes_on; finish
}

space_during_a_jump() {
  start_show --scene psychadelic; sleep 1
  mark; key --delay 1 Right space; lands_on "$(from_mark 1)"; sleep 0.3
  paused_now || fail_case "the jump did not land paused"
  key space; goes_on; finish
}

escape_as_a_loop_round_ends() {
  start_show --scene credits --loop
  wait_for 'Cleaning up'
  key Escape; ends
}

# Each case in a subshell of its own, so that one that fails (and ends its
# program) does not stop the others.
failed=0
( case_name="Left Right in one frame"; left_right_in_one_frame ) || failed=$((failed + 1))
( case_name="four quick Rights"; four_quick_rights ) || failed=$((failed + 1))
( case_name="Left, Right 100 ms later"; left_then_right_100ms ) || failed=$((failed + 1))
( case_name="Escape right after Left"; escape_right_after_left ) || failed=$((failed + 1))
( case_name="Escape while paused"; escape_while_paused ) || failed=$((failed + 1))
( case_name="Q"; q_ends ) || failed=$((failed + 1))
( case_name="Q while paused"; q_while_paused ) || failed=$((failed + 1))
( case_name="Ctrl-C while paused"; ctrl_c_while_paused ) || failed=$((failed + 1))
( case_name="Right while paused"; right_while_paused ) || failed=$((failed + 1))
( case_name="Space during a jump"; space_during_a_jump ) || failed=$((failed + 1))
( case_name="Escape as a round of --loop ends"; escape_as_a_loop_round_ends ) || failed=$((failed + 1))
[ "$failed" -eq 0 ] || { echo "$name: $failed of 11 cases failed"; echo "$name: 0 passed, 1 failed"; exit 1; }
echo "$name: 1 passed, 0 failed"
