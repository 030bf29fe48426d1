# shellcheck shell=bash
# The contact sheet script turns every picture in data/ into one PNG, the
# one in docs/, and its check tells when the data's pictures are no longer
# the sheet's (whatever ImageMagick and the fonts draw of the labels).
# Usage: bash tests/contact_sheet.sh <build-dir>   (from the source root)
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The sheet of data/ is docs/pictures.png, picture for picture.
scripts/contact-sheet --check data "$out/sheet.png" >/dev/null
size=$(identify -format '%w %h' "$out/sheet.png")
read -r w h <<<"$size"
# Five columns of 320-pixel cells, five rows of pictures and palette strips.
if [ "$w" -lt 1600 ] || [ "$h" -lt 1200 ]; then
    echo "contact sheet too small: $w x $h" >&2
    exit 1
fi
# A changed pixel of a picture, or a changed colour of a palette, is a sheet
# that is no longer docs/pictures.png. Each case: the file, the byte changed
# (after the picture's 9-byte and the palette's 6-byte header).
while read -r file offset; do
    rm -rf "$out/data"
    mkdir "$out/data"
    cp data/*.img data/*.pal "$out/data/"
    byte=$(od -An -tu1 -j"$offset" -N1 "data/$file")
    printf '%b' "\\$(printf %03o $(((byte + 128) % 256)))" |
        dd of="$out/data/$file" bs=1 seek="$offset" conv=notrunc status=none
    if scripts/contact-sheet --check "$out/data" "$out/changed.png" >/dev/null 2>"$out/err"; then
        echo "contact sheet check missed a change of byte $offset of $file" >&2
        exit 1
    fi
    grep -q 'pixels of its pictures differ' "$out/err" || { cat "$out/err" >&2; exit 1; }
done <<'CASES'
star.img 5000
spiralpal.pal 100
CASES
# A missing picture is an error, not a gap in the sheet.
rm -rf "$out/data"
mkdir "$out/data"
cp data/*.img data/*.pal "$out/data/"
rm "$out/data/star.img"
if scripts/contact-sheet "$out/data" "$out/broken.png" 2>"$out/err"; then
    echo "contact sheet ignored a missing picture" >&2
    exit 1
fi
grep -q 'missing .*star.img' "$out/err"
