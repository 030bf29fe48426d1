#!/usr/bin/env bash
# The viewer's keys pressed as people press them: bursts of seeded random
# keys (Right, Left, Home, Space, Page Down, Page Up, F and F11 for
# fullscreen, M, + and - for the volume; twice, quickly, during a jump), and
# after every sixth burst a jump back with Space inside it or just before it
# (Left, Home or Page Up and Space, 1 or 15 ms apart; chosen by the burst's
# number, so that a seed's random bursts stay what they were), at a looping
# show of the 16-second module in a real window. After
# the storm the show must still run and move on from scene to scene by its
# markers; every jump taken must land on the scene it named, and the console
# must announce exactly the jumps taken; the process's threads, open files and
# memory must not have grown; and Escape must end it within a second with
# status 0. The seed is printed, so that a failing storm can be sent again.
#
#   bash tests/storm.sh BUILD-DIR [SECONDS [SEED]]   (run by CTest; 30 s)
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-30}
seed=${3:-$((10#$(date +%N) % 32768))}
name=storm
echo "storm: seed $seed, $seconds s of keys (again: bash tests/storm.sh BUILD-DIR $seconds $seed)"
source tests/window.bash
start_show --loop

# The process's threads, open files and resident memory (KiB).
count() { find "$1" -mindepth 1 -maxdepth 1 | wc -l; }
sample() { echo "$(count "/proc/$pid/task") $(count "/proc/$pid/fd") $(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")"; }
sleep 1
# Memory the program keeps for the next time it needs it, not lost: each
# change to and from fullscreen frees a screen-sized image, and the first
# few (up to about 10 MB on a 1024x768 screen) stay with the process, so the
# storm counts from after six of them and a jump.
for _ in 1 2 3 4 5 6; do key f; sleep 0.4; key f; sleep 0.4; done
key Right
sleep 1
read -r threads0 files0 rss0 < <(sample)

RANDOM=$seed
names=(Right Left Home space Next Prior Right Left f F11 m plus minus KP_Add KP_Subtract equal)
delays=(1 5 40 150)
gaps=(0.02 0.1 0.4 1.2)
backs=("Left space" "Home space" "Prior space" "Left Left space" "space Left")
back_delays=(1 15)
bursts=0
end=$((SECONDS + seconds))
while [ "$SECONDS" -lt "$end" ]; do
  kill -0 "$pid" 2>/dev/null || fail "the program ended during the storm: $(tail -c 300 "$out/log.txt")"
  burst=()
  for _ in $(seq $((RANDOM % 4 + 1))); do burst+=("${names[RANDOM % ${#names[@]}]}"); done
  key --delay "${delays[RANDOM % 4]}" "${burst[@]}"
  echo "${burst[*]}" >>"$out/keys.txt"
  bursts=$((bursts + 1))
  sleep "${gaps[RANDOM % 4]}"
  if [ $((bursts % 6)) -eq 0 ]; then
    back=${backs[bursts / 6 % ${#backs[@]}]}
    # shellcheck disable=SC2086 # the burst's key names, split on purpose
    key --delay "${back_delays[bursts / 6 % 2]}" $back
    echo "$back" >>"$out/keys.txt"
    sleep 0.4
  fi
done
sleep 1.5
# Paused at the end of the storm: Space goes on.
if [ "$(awk '$1 == "pause" { state = $3 } END { print state }' "$out/timing.log")" = on ]; then
  key space
  sleep 0.5
fi

# The show runs: frames come, and the scenes move on by the music's markers.
# (A storm that ends at the intro's start waits there, presenting nothing,
# until the music's first marker, some 4 s after the show began: then the 3 s
# count from 4.5 s after that start.)
after=$(now)
intro_at=$(awk '$1 == "scene" { name = $3; at = $2 } END { if (name == "intro") print at }' "$out/timing.log")
if [ -n "$intro_at" ]; then
  after=$(awk -v a="$after" -v i="$intro_at" 'BEGIN { t = i + 4.5; printf "%.6f", t > a ? t : a }')
  sleep "$(awk -v a="$after" -v n="$(now)" 'BEGIN { d = a - n; printf "%.3f", d > 0 ? d : 0 }')"
fi
sleep 3
frames=$(awk -v t="$after" '($1 == "frame" || $1 == "colours") && $2 > t' "$out/timing.log" | wc -l)
[ "$frames" -ge $((30 / slow)) ] || fail "only $frames presents in the 3 s after the storm (seed $seed)"
deadline=$((SECONDS + 12 * slow))
until [ "$(awk -v t="$after" '$1 == "scene" && $2 > t' "$out/timing.log" | wc -l)" -ge 1 ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "no scene began in the 15 s after the storm (seed $seed)"
  sleep 0.1
done
read -r threads1 files1 rss1 < <(sample)

key Escape
wait_end 1000
[ "$status" -eq 0 ] || fail "status $status after Escape, not 0 (seed $seed)"
tr '\r' '\n' <"$out/log.txt" | grep -q '^Leaving the vorn\.\.\.$' || fail "no 'Leaving the vorn...'"

# Every jump taken lands where it said (or a later jump replaces it), and the
# console says each jump once.
wrong=$(awk '$1 == "jump" { target = $3; at = $2 }
             $1 == "scene" { if (target != "" && $3 != target) printf "jump to %s at %s landed on %s; ", target, at, $3; target = "" }' \
  "$out/timing.log")
[ -z "$wrong" ] || fail "$wrong(seed $seed)"
jumps=$(grep -c '^jump ' "$out/timing.log")
said=$(tr '\r' '\n' <"$out/log.txt" | grep -c '^Jumping to ')
[ "$said" -eq "$jumps" ] || fail "the console said $said jumps, the show took $jumps (seed $seed)"
keys=$(grep -c '^key ' "$out/timing.log")
echo "storm: $bursts bursts, $keys keys read, $jumps jumps taken; Escape ended it in $took_ms ms;" \
  "threads $threads0 -> $threads1, open files $files0 -> $files1, memory $rss0 -> $rss1 KiB"
[ "$threads1" -le "$threads0" ] || fail "threads grew from $threads0 to $threads1"
[ "$files1" -le "$files0" ] || fail "open files grew from $files0 to $files1"
# (Under AddressSanitizer, which holds freed blocks back, its leak check at
# the end stands in for the memory.)
[ "$slow" -gt 1 ] || [ $((rss1 - rss0)) -le 8192 ] || fail "memory grew by $((rss1 - rss0)) KiB"
echo "storm: 1 passed, 0 failed"
