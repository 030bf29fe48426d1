#!/usr/bin/env bash
# The source folders' layers: prints which folders each folder includes from,
# and fails when a folder includes from one at its own layer or above it
# (lower layers never depend on higher ones, so there is no loop).
#   tests/layers.sh [BUILD_DIR]   (the build folder is not used)
set -uo pipefail
cd "$(dirname "$0")/.." || exit

# Layer of each folder, from the bottom.
declare -A layer=(
  [sync]=0 [platform]=0
  [image]=1
  [effects]=2 [display]=2
  [scenes]=3
  [music]=4
  [show]=5
  [render]=6
  [app]=7
  [web]=8
)

bad=0
for folder in sync platform image effects display scenes music show render app web; do
  uses=$(grep -ho '^#include "[a-z]*/' "$folder"/*.cpp "$folder"/*.h 2>/dev/null |
    sed 's/#include "//; s|/$||' | sort -u | grep -vx "$folder" | tr '\n' ' ')
  printf '%-9s (layer %d) includes from: %s\n' "$folder" "${layer[$folder]}" "${uses:-nothing}"
  for used in $uses; do
    if [ -z "${layer[$used]+x}" ] || [ "${layer[$used]}" -ge "${layer[$folder]}" ]; then
      echo "layers: $folder includes from $used, which is not below it:" >&2
      grep -n "^#include \"$used/" "$folder"/*.cpp "$folder"/*.h >&2
      bad=1
    fi
  done
done
exit $bad
