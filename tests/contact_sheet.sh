# shellcheck shell=bash
# The contact sheet script turns every picture in data/ into one PNG, the
# one in docs/.
# Usage: bash tests/contact_sheet.sh <build-dir>   (from the source root)
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The sheet of data/ is docs/pictures.png, pixel for pixel.
scripts/contact-sheet --check data "$out/sheet.png" >/dev/null
size=$(identify -format '%w %h' "$out/sheet.png")
read -r w h <<<"$size"
# Five columns of 320-pixel cells, five rows of pictures and palette strips.
if [ "$w" -lt 1600 ] || [ "$h" -lt 1200 ]; then
    echo "contact sheet too small: $w x $h" >&2
    exit 1
fi
# A missing picture is an error, not a gap in the sheet.
mkdir "$out/data"
cp data/*.img data/*.pal "$out/data/"
rm "$out/data/star.img"
if scripts/contact-sheet "$out/data" "$out/broken.png" 2>"$out/err"; then
    echo "contact sheet ignored a missing picture" >&2
    exit 1
fi
grep -q 'missing .*star.img' "$out/err"
