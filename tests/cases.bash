# Cases of a shell-driven test: `check CASE WHY` prints "NAME: CASE: passed",
# or the reason why it failed when WHY is not empty, and counts them;
# `finish` prints the count and ends the test with its outcome;
# `short_show DIR` makes DIR a show folder whose module is the 16-second one
# of mkshortshow (the pictures linked from data/). Sourced after setting
# `name` (the test's name, for its lines) and `build` (the build folder).
# shellcheck shell=bash
# shellcheck disable=SC2154 # name and build are set by the script that sources this
passed=0 failed=0

check() {
  if [ -z "$2" ]; then
    echo "$name: $1: passed"
    passed=$((passed + 1))
  else
    echo "$name: $1: $2"
    failed=$((failed + 1))
  fi
}

finish() {
  echo "$name: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

short_show() {
  mkdir -p "$1/data"
  local file
  for file in "$PWD"/data/*; do ln -s "$file" "$1/data/"; done
  rm "$1/data/vorn.it"
  "$build/mkshortshow" "$1/data/vorn.it" >/dev/null || { echo "$name: mkshortshow failed"; exit 1; }
}
