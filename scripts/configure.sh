# The build folder's configuration, for ./play and scripts/build (sourced).
# A configure that failed or was stopped leaves a CMakeCache.txt behind
# without a complete configuration; such a folder is configured afresh.
#
#   configured DIR           true when DIR holds a complete configuration:
#                            a cache that names its generator, and the build
#                            files that generator wrote
#   configure DIR ARG...     cmake -S (the source tree) -B DIR ARG..., after
#                            forgetting an incomplete cache
# shellcheck shell=bash

configured() {
  grep -q '^CMAKE_GENERATOR:' "$1/CMakeCache.txt" 2>/dev/null &&
    { [ -f "$1/Makefile" ] || [ -f "$1/build.ninja" ]; }
}

configure() {
  local dir=$1
  shift
  configured "$dir" || rm -f "$dir/CMakeCache.txt"
  cmake -S "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)" -B "$dir" "$@"
}
