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
#  - Space during a jump: it lands paused, and Space goes on; also Space
#    during a jump ahead that a Left turns into a start again, and Space and
#    Left read in one frame;
#  - Escape as a round of --loop ends: the end, within a second;
#  - Escape, then Ctrl-C a moment later: the end as Escape's, not the signal's;
#  - the module gone when a jump back starts the show again: the show ends
#    without its music (status 3) and says so once, within 2 s.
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
# Paused now, by a pause that came after the last jump was taken.
paused_since_jump() {
  [ "$(awk '$1 == "jump" { state = "" } $1 == "pause" { state = $3 } END { print state }' "$out/timing.log")" = on ]
}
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

# Keys sent at a show started at scene $1, $2 ms apart (the rest of the
# arguments): the jump lands $3 scenes on from the scene at the mark, paused,
# and Space then goes on.
lands_paused() {
  local scene=$1 delay=$2 offset=$3
  shift 3
  start_show --scene "$scene"; sleep 1
  mark; key --delay "$delay" "$@"; lands_on "$(from_mark "$offset")"; sleep 0.3
  paused_since_jump || fail_case "the jump did not land paused"
  key space; goes_on; finish
}

space_during_a_jump() { lands_paused psychadelic 1 1 Right space; }

# Space inside a jump ahead that a Left turns into a start again of the scene
# it left: the start again lands paused. (From jupiter, whose rest takes some
# 0.15 s to run unseen, so that Space and Left come during the run.)
space_in_a_jump_made_a_restart() {
  start_show --scene jupiter; sleep 0.2
  mark; key --delay 15 Right space Left; lands_on "$(from_mark 0)"; sleep 0.3
  [ "$(awk -v m="$mark" 'NR > m && $1 == "scene" { print "landed"; exit } NR > m && $1 == "key" && $3 == "previous" { print "in"; exit }' \
    "$out/timing.log")" = in ] || fail_case "Right's run landed before Left was read: the case did not happen"
  paused_since_jump || fail_case "the start again did not land paused"
  key space; goes_on; finish
}

# Space and Left read in one frame: the jump back lands paused.
space_and_left_in_one_frame() { lands_paused fuse 0 -1 space Left; }

# The signal's handler ends the process at a second stop request: Escape's
# stop and one Ctrl-C are one request each, and the show must end as it
# does for either. (The Ctrl-C goes once the key has been read.)
escape_then_ctrl_c() {
  start_show --scene jupiter; sleep 1
  key Escape
  local i
  for ((i = 0; i < 500; i++)); do
    grep -q '^key [0-9.]* stop' "$out/timing.log" && break
    sleep 0.002
  done
  kill -INT "$pid"; ends
}

# The module moved away while the show plays: a jump back starts the show
# again, which cannot load its music, and the program ends there.
music_gone_at_a_jump_back() {
  start_show --scene credits; sleep 3
  mv "$out/data/vorn.it" "$out/vorn.it.away" || fail_case "cannot move the module away"
  key Left
  local start=${EPOCHREALTIME/./}
  while kill -0 "$pid" 2>/dev/null; do
    [ $(( (${EPOCHREALTIME/./} - start) / 1000 )) -le $((2000 * slow)) ] ||
      fail_case "still running $((2 * slow)) s after Left, having tried to load the music" \
        "$(tr '\r' '\n' <"$out/log.txt" | grep -c '^Error loading song') times"
    sleep 0.01
  done
  status=0
  wait "$pid" || status=$?
  pid=""
  local loader shower
  loader=$(tr '\r' '\n' <"$out/log.txt" | grep -c '^Error loading song: data/vorn.it$')
  shower=$(tr '\r' '\n' <"$out/log.txt" | grep -c '^The show needs its music, and it did not load\. The show will not run\.$')
  [ "$status" -eq 3 ] || fail_case "status $status, not 3"
  if [ "$loader" -gt 1 ] || [ "$shower" -gt 1 ] || [ $((loader + shower)) -eq 0 ]; then
    fail_case "the loader said $loader times that the music did not load, the show $shower times"
  fi
  echo "$name: PASS $case_name: status 3"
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
( case_name="Space in a jump ahead made a start again"; space_in_a_jump_made_a_restart ) || failed=$((failed + 1))
( case_name="Space and Left in one frame"; space_and_left_in_one_frame ) || failed=$((failed + 1))
( case_name="Escape, then Ctrl-C"; escape_then_ctrl_c ) || failed=$((failed + 1))
( case_name="the music gone at a jump back"; music_gone_at_a_jump_back ) || failed=$((failed + 1))
# (The case before moves the module away; it comes back for any after.)
[ -e "$out/vorn.it.away" ] && mv "$out/vorn.it.away" "$out/data/vorn.it"
[ "$failed" -eq 0 ] || { echo "$name: $failed of 15 cases failed"; echo "$name: 0 passed, 1 failed"; exit 1; }
echo "$name: 1 passed, 0 failed"
