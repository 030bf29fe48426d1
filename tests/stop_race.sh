#!/usr/bin/env bash
# A Ctrl-C a few milliseconds after Right (a jump ahead) in a real window,
# with the music played to a sound device: every run must end within a
# second of the Ctrl-C, with status 0 and "Leaving the vorn...".
#
# The device is the fault table's ALSA sink (it plays in real time), reached
# through the OSS layer, with the smallest queue it plays from (four
# fragments of 128 bytes, 3 ms; two it never starts), and the pictures a
# second ahead of the sound (--audio-delay -1000), so that a run unseen
# starts past what the music thread has mixed. The fault table's shim makes
# the device answer how much it holds only after 30 ms, as a sound server's
# round trip can: the music thread then spends most of its time between
# mixing and looking for the stop, where a jump and a stop can both come.
# The gap between the key and the signal goes round 0, 1, 2, 3, 5, 10 and 20
# ms (where it was written, the runs that hung were those of 3 ms or less).
#
#   bash tests/stop_race.sh BUILD-DIR [RUNS]     (run by CTest: 20 runs)
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-20}
name=stop_race
source tests/window.bash
for library in libvorn-oss.so libvorn_alsa_sink.so; do
  [ -f "$build/$library" ] || fail "no $library in $build"
done

gcc -shared -fPIC -O2 -Wall -Werror -o "$out/oss_shim.so" tests/faults/oss_shim.c -ldl || fail "the shim does not build"
printf 'pcm_type.vorn_sink { lib "%s" }\npcm.!default { type vorn_sink; file "%s"; max_bytes 4000000 }\n' \
  "$build/libvorn_alsa_sink.so" "$out/sound.raw" >"$out/alsa.conf"
show_env=("LD_PRELOAD=$out/oss_shim.so:$build/libvorn-oss.so" VORN_SHIM_SLOW_ODELAY=30
  "ALSA_CONFIG_PATH=$out/alsa.conf" MM_FRAGSIZE=7 MM_NUMFRAGS=4
  "ASAN_OPTIONS=${ASAN_OPTIONS:-}:fast_unwind_on_malloc=1:detect_leaks=0:verify_asan_link_order=0")

gaps=(0 0.001 0.002 0.003 0.005 0.01 0.02)
hung=0 wrong=0 slowest=0 jumped=0
for ((run = 0; run < runs; run++)); do
  gap=${gaps[run % ${#gaps[@]}]}
  start_show --scene fuse --audio-delay -1000
  sleep 0.3
  key Right
  sleep "$gap"
  kill -INT "$pid"
  # (Not wait_end, which fails at the first run that does not end.)
  start=${EPOCHREALTIME/./}
  while kill -0 "$pid" 2>/dev/null && [ $(((${EPOCHREALTIME/./} - start) / 1000)) -le $((1000 * slow)) ]; do
    sleep 0.005
  done
  took_ms=$(((${EPOCHREALTIME/./} - start) / 1000))
  # The runs where the jump was taken before the stop are the ones that race.
  grep -q '^jump ' "$out/timing.log" && jumped=$((jumped + 1))
  if kill -0 "$pid" 2>/dev/null; then
    hung=$((hung + 1))
    echo "$name: run $run (gap $gap s): still running ${took_ms} ms after the Ctrl-C"
    [ -z "${KEEP:-}" ] || cp "$out/log.txt" "$out/hung-$run.log"
    kill -9 "$pid"
    wait "$pid" 2>/dev/null
    pid=""
    continue
  fi
  status=0
  wait "$pid" || status=$?
  pid=""
  [ "$took_ms" -gt "$slowest" ] && slowest=$took_ms
  if [ "$status" -ne 0 ] || ! tr '\r' '\n' <"$out/log.txt" | grep -q '^Leaving the vorn\.\.\.$'; then
    wrong=$((wrong + 1))
    echo "$name: run $run (gap $gap s): status $status; $(tr '\r' '\n' <"$out/log.txt" | tail -n 2 | tr '\n' ' ')"
  fi
done
echo "$name: $runs runs, $jumped of them jumping before the stop: $hung still running a second after the Ctrl-C, $wrong ended otherwise than left;" \
  "the others ended within $slowest ms"
[ $((hung + wrong)) -eq 0 ] || fail "$((hung + wrong)) of $runs runs did not end as left"
echo "$name: 1 passed, 0 failed"
