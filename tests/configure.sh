#!/usr/bin/env bash
# A build folder whose configure failed, was stopped, or left an empty
# cache is not taken for configured, and ./play's and scripts/build's
# configure (scripts/configure.sh) configures it afresh; a complete one is
# taken as it is. Each case configures the program alone in a scratch folder.
#   bash tests/configure.sh [BUILD_DIR]    (the build folder is not used)
# shellcheck disable=SC2317 # the cases are called by name, through $case
set -uo pipefail
cd "$(dirname "$0")/.." || exit
source scripts/configure.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-configure-XXXXXX")
trap 'rm -rf "$work"' EXIT

program_only=(-DCMAKE_BUILD_TYPE=Release -DVORN_PROGRAM_ONLY=ON)
# How each folder is left before it is configured again.
empty_cache() { mkdir -p "$1" && : >"$1/CMakeCache.txt"; }
failed_configure() { PKG_CONFIG_LIBDIR=/nonexistent cmake -S . -B "$1" "${program_only[@]}" >/dev/null 2>&1; }
# The Ctrl-C at its default in the configure: a script's background job
# ignores it, and CMake 3.31 keeps it ignored (3.25 took it all the same),
# so that the configure would run to its end.
stopped_configure() {
  env --default-signal=INT cmake -S . -B "$1" "${program_only[@]}" >/dev/null 2>&1 &
  local pid=$!
  sleep 0.3
  kill -INT "$pid"
  wait "$pid" && echo "configure: $case: the configure ended within 0.3 s, before its Ctrl-C"
}
complete_configure() { cmake -S . -B "$1" "${program_only[@]}" >/dev/null 2>&1; }

failed=0
for case in empty_cache failed_configure stopped_configure complete_configure; do
  dir=$work/$case
  "$case" "$dir"
  before=no
  configured "$dir" && before=yes
  want_before=no
  [ "$case" = complete_configure ] && want_before=yes
  after=no
  configure "$dir" "${program_only[@]}" >"$work/$case.log" 2>&1 && configured "$dir" &&
    cmake --build "$dir" --target help >/dev/null 2>&1 && after=yes
  if [ "$before" = "$want_before" ] && [ "$after" = yes ]; then
    echo "configure: PASS  $case: taken as configured: $before; configured again: $after"
  else
    echo "configure: FAIL  $case: taken as configured: $before (want $want_before); configured again: $after"
    tail -3 "$work/$case.log"
    failed=1
  fi
done
exit $failed
