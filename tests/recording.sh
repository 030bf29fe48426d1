#!/usr/bin/env bash
# Recordings ready to share: a chapter for each scene, starting on its first
# frame (a clip has its one scene's), the picture centred on black in a
# --record-size, and the progress of a clip counted against its own length
# with nothing drawn after a failure's line.
#  - the whole show's chapters, as ffmpeg is given them (a stand-in ffmpeg
#    keeps its metadata input), against the golden list's scene starts;
#  - the short module of mkshortshow recorded for real: ffprobe lists its 8
#    chapters where scene-starts says, and a clip's one chapter;
#  - --record-size 1920x1080: a 1920 x 1080 video whose centre 1280 x 960 is
#    the 4 times recording frame for frame, and black around it; the scale
#    and place chosen for other sizes;
#  - an ffmpeg that takes the sound well ahead of the frames, or the frames
#    well ahead of the sound (a stand-in), is given the whole show;
#  - a clip's progress lines count against the clip's length; on a terminal
#    no bar follows "Recording failed: ...", and the chapters' file is gone.
#
#   bash tests/recording.sh BUILD-DIR     (run by CTest from the source folder)
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
root=$PWD
out=$(mktemp -d "${TMPDIR:-/tmp}/vorn-recording-XXXXXX")
trap 'rm -rf "$out"' EXIT
name=recording
source tests/cases.bash

# A stand-in for ffmpeg: keeps its arguments and its metadata input in
# $KEEP, takes $FRAMES frames (all when unset) and the sound, and ends with
# $STATUS.
mkdir "$out/bin"
cat >"$out/bin/ffmpeg" <<'FAKE'
#!/bin/bash
printf '%s\n' "$@" >"$KEEP/args.txt"
meta=0
for arg in "$@"; do
  if [ "$meta" = 2 ]; then cp "${arg#file:}" "$KEEP/chapters.txt"; meta=0; fi
  [ "$arg" = ffmetadata ] && meta=1
  [ "$meta" = 1 ] && [ "$arg" = -i ] && meta=2
done
cat <&3 >/dev/null &
if [ -n "${FRAMES:-}" ]; then head -c $((FRAMES * 230400)) >/dev/null; else cat >/dev/null; fi
wait
exit "${STATUS:-0}"
FAKE
chmod +x "$out/bin/ffmpeg"

# fake NAME FOLDER ARG...: vorn run in FOLDER with the stand-in (FRAMES and
# STATUS passed on); its output in $out/NAME/log.txt, what the stand-in kept
# beside it, its status in $status.
fake() {
  local kept=$out/$1 folder=$2
  shift 2
  mkdir -p "$kept"
  status=0
  (cd "$folder" && KEEP="$kept" PATH="$out/bin:$PATH" SDL_VIDEODRIVER=dummy "$build/vorn" "$@") \
    >"$kept/log.txt" 2>&1 || status=$?
}

# The short show: its module in a data folder of its own.
short=$out/short
short_show "$short"
(cd "$short" && "$build/scene-starts") >"$out/short-starts.txt" || { echo "recording: scene-starts failed"; exit 1; }

# The chapters ffmpeg takes, from a list "NAME FIRST_FRAME" and the frames in all.
metadata() { # STARTS FRAMES
  awk -v total="$2" '{ name[NR] = $1; start[NR] = $2 }
    END { print ";FFMETADATA1"
          for (i = 1; i <= NR; i++)
            printf "[CHAPTER]\nTIMEBASE=1/60\nSTART=%d\nEND=%d\ntitle=%s\n", start[i], i < NR ? start[i + 1] : total, name[i] }' "$1"
}

# The whole show: its chapters against the golden list. They are given to
# ffmpeg as it starts: the stand-in takes no frame, and the recording fails.
golden=$root/tests/golden/hashes.txt
awk '$1 == "frame" && $4 != "end" && !seen[$4]++ { print $4, $2 }' "$golden" >"$out/golden-starts.txt"
FRAMES=0 STATUS=1 fake whole "$root" --record "$out/whole/show.mkv" --record-scale 1
metadata "$out/golden-starts.txt" "$(grep -c '^frame ' "$golden")" >"$out/whole/want.txt"
why=""
if [ "$status" -ne 2 ]; then
  why="status $status: $(tail -n 1 "$out/whole/log.txt")"
elif [ ! -f "$out/whole/chapters.txt" ]; then
  why="ffmpeg was given no chapters: $(tail -n 1 "$out/whole/log.txt")"
elif ! diff "$out/whole/want.txt" "$out/whole/chapters.txt" >"$out/whole/diff.txt" 2>&1; then
  why="the chapters differ from the golden list's scenes: $(grep '^[<>]' "$out/whole/diff.txt" | head -n 4 | tr '\n' ' ')"
elif compgen -G "$out/whole/show.mkv.*" >/dev/null; then
  why="the chapters' file is left beside the video"
fi
check "the whole show's chapters" "$why"

# ffprobe's chapters of a file: "TITLE START_FRAME END_FRAME".
chapters_of() {
  ffprobe -v error -show_chapters -of csv=p=0 "$1" |
    awk -F, '{ printf "%s %d %d\n", $NF, $4 * 60 + 0.5, $6 * 60 + 0.5 }'
}

# The short show recorded for real, whole and a clip.
frames_of() { ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
(cd "$short" && SDL_VIDEODRIVER=dummy "$build/vorn" --record "$out/short.mkv" --record-scale 1) >"$out/short.log" 2>&1
status=$?
total=$(frames_of "$out/short.mkv")
awk '{ print $1, $2 }' "$out/short-starts.txt" >"$out/short-starts2.txt"
metadata "$out/short-starts2.txt" "$total" |
  awk -F= '/^START/ { s = $2 } /^END/ { e = $2 } /^title/ { print $2, s, e }' >"$out/short-want.txt"
chapters_of "$out/short.mkv" >"$out/short-got.txt"
why=""
if [ "$status" -ne 0 ]; then
  why="status $status: $(tail -n 1 "$out/short.log")"
elif [ "$(wc -l <"$out/short-got.txt")" -ne 8 ] || ! cmp -s "$out/short-want.txt" "$out/short-got.txt"; then
  why="ffprobe lists $(paste -sd, "$out/short-got.txt"), not $(paste -sd, "$out/short-want.txt")"
fi
check "the short show's 8 chapters by ffprobe" "$why"

# A clip: one chapter, its scene over the whole clip; its progress lines
# count against that length from the first.
scene=jupiter
(cd "$short" && SDL_VIDEODRIVER=dummy "$build/vorn" --scene $scene --record "$out/clip.mkv" --record-scale 1) \
  >"$out/clip.log" 2>&1
status=$?
length=$(frames_of "$out/clip.mkv")
want_length=$(awk -v s=$scene '$1 == s { on = 1; first = $2; next } on { print $2 - first; exit }' "$out/short-starts.txt")
got=$(chapters_of "$out/clip.mkv")
totals=$(grep -o 'Recording: [0-9]*%, [0-9]*/[0-9]* frames' "$out/clip.log" | sed 's|.*/||; s| .*||' | sort -u)
why=""
if [ "$status" -ne 0 ]; then
  why="status $status: $(tail -n 1 "$out/clip.log")"
elif [ "$length" != "$want_length" ]; then
  why="$length frames, not the $want_length from the scene's start to the next's"
elif [ "$got" != "$scene 0 $length" ]; then
  why="ffprobe lists the chapters '$got', not '$scene 0 $length'"
elif [ "$totals" != "$length" ]; then
  why="the progress counts against $(echo "$totals" | paste -sd' '), not $length: $(grep -c Recording: "$out/clip.log") lines"
fi
check "a clip's chapter and its progress" "$why"

# --record-size 1920x1080 against the 4 times recording of the same clip.
scene=rotozoom
for how in "four --record-scale 4" "size --record-size 1920x1080"; do
  read -r file option value <<<"$how"
  (cd "$short" && SDL_VIDEODRIVER=dummy "$build/vorn" --scene $scene --record "$out/$file.mkv" "$option" "$value") \
    >"$out/$file.log" 2>&1 || echo "recording: --scene $scene $option $value: $(tail -n 1 "$out/$file.log")"
done
size=$(ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0 "$out/size.mkv")
ffmpeg -v error -i "$out/four.mkv" -pix_fmt rgb24 -f framemd5 - 2>&1 | grep -v '^#' >"$out/four.md5"
ffmpeg -v error -i "$out/size.mkv" -vf crop=1280:960:320:60 -pix_fmt rgb24 -f framemd5 - 2>&1 | grep -v '^#' >"$out/centre.md5"
# Around the centre: every byte 0.
lit=$(ffmpeg -v error -i "$out/size.mkv" -vf format=rgb24,drawbox=x=320:y=60:w=1280:h=960:color=black:t=fill \
  -f rawvideo - | tr -d '\000' | wc -c)
why=""
if [ "$size" != "1920,1080" ]; then
  why="the video is $size"
elif [ ! -s "$out/four.md5" ] || ! cmp -s "$out/four.md5" "$out/centre.md5"; then
  why="its centre differs from the 4 times recording ($(wc -l <"$out/centre.md5") frames against $(wc -l <"$out/four.md5"))"
elif [ "$lit" -ne 0 ]; then
  why="$lit bytes around the centre are not black"
fi
check "--record-size 1920x1080: the 4 times picture centred on black" "$why"

# The scale and the place chosen for other sizes, as ffmpeg is told (the
# stand-in takes no frame).
while read -r size filter; do
  rm -f "$out/sizes/args.txt"
  FRAMES=0 STATUS=1 fake sizes "$short" --scene intro --record "$out/sizes/v.mp4" --record-size "$size"
  got=$(grep -A1 -x -- -vf "$out/sizes/args.txt" | tail -n 1)
  why=""
  [ "$got" = "$filter" ] || why="ffmpeg is told '$got', not '$filter' (status $status: $(tail -n 1 "$out/sizes/log.txt"))"
  check "--record-size $size" "$why"
done <<LIST
3840x2160 scale=iw*9:ih*9:flags=neighbor,pad=3840:2160:(ow-iw)/2:(oh-ih)/2:black
320x240 scale=iw*1:ih*1:flags=neighbor,pad=320:240:(ow-iw)/2:(oh-ih)/2:black
1000x500 scale=iw*2:ih*2:flags=neighbor,pad=1000:500:(ow-iw)/2:(oh-ih)/2:black
LIST

# An ffmpeg that takes one input well ahead of the other, as ffmpeg 7 does:
# it wants a tenth of a second of sound and more before it takes the next
# frames, and with a deep queue of frames it takes them far ahead of the
# sound. A stand-in takes one input LEAD seconds ahead of the other and
# writes the bytes it took of each into its file (the last argument): the
# whole short show must go through, every frame and all of its sound.
mkdir "$out/bin-lead"
cat >"$out/bin-lead/ffmpeg" <<'LEAD'
#!/usr/bin/env python3
import os, sys
FRAME, SOUND = 320 * 240 * 3, 735 * 4  # a frame, and a frame's sound
ahead = int(float(os.environ["LEAD"]) * 60)
first, second = (3, 0) if os.environ["LEADS"] == "sound" else (0, 3)
size = {0: FRAME, 3: SOUND}
taken, ended = {0: 0, 3: 0}, {0: False, 3: False}
def take(fd, upto):
    while not ended[fd] and taken[fd] < upto:
        got = len(os.read(fd, min(1 << 16, upto - taken[fd])))
        ended[fd] = got == 0
        taken[fd] += got
step = 0
while not (ended[0] and ended[3]):
    step += 1
    take(first, (step + ahead) * size[first])
    take(second, step * size[second])
with open(sys.argv[-1].removeprefix("file:"), "w") as f:
    f.write("%d %d\n" % (taken[0] // FRAME, taken[3] // 4))
LEAD
chmod +x "$out/bin-lead/ffmpeg"
# The music's samples (song-length's seconds are rounded to a millisecond;
# the music is mixed 1024 samples at a time).
music=$("$build/song-length" "$short/data/vorn.it" | awk '{ printf "%d", $1 * 44100 }')
while read -r leads lead; do
  log=$out/lead-$leads.log
  (cd "$short" && LEADS=$leads LEAD=$lead PATH="$out/bin-lead:$PATH" SDL_VIDEODRIVER=dummy \
    "$build/vorn" --record "$out/lead-$leads.mkv" --record-scale 1) >"$log" 2>&1
  status=$?
  read -r frames samples <"$out/lead-$leads.mkv" 2>/dev/null
  recorded=$(sed -n 's/.*Recorded \([0-9]*\) frames.*/\1/p' "$log")
  why=""
  if [ "$status" -ne 0 ]; then
    why="status $status: $(tail -n 1 "$log")"
  elif [ "${frames:-}" != "$recorded" ] || [ "${samples:-0}" -lt $((music - 50)) ] ||
    [ "${samples:-0}" -gt $((music + 1100)) ]; then
    why="ffmpeg took ${frames:-no} frames and ${samples:-no} samples, not the $recorded frames recorded and the music's $music samples"
  fi
  check "an ffmpeg that takes the $leads ${lead} s ahead" "$why"
done <<LIST
sound 0.3
frames 2
LIST

# A recording that fails on a terminal: its bar was drawn, and nothing is
# drawn after the failure's line; the chapters' file is gone.
mkdir -p "$out/failing"
KEEP=$out/failing FRAMES=300 STATUS=1 PATH="$out/bin:$PATH" SDL_VIDEODRIVER=dummy \
  script -qefc "cd '$short' && '$build/vorn' --record '$out/failing/v.mkv' --record-scale 1" /dev/null \
  >"$out/failing/log.txt" 2>&1
status=$?
after=$(sed -n '/Recording failed: /,$p' "$out/failing/log.txt" | tr '\r' '\n' | sed 1d)
why=""
if [ "$status" -ne 2 ] || ! grep -q 'Recording failed: ' "$out/failing/log.txt"; then
  why="status $status: $(tail -n 1 "$out/failing/log.txt")"
elif ! grep -q 'Recording \[' "$out/failing/log.txt"; then
  why="no bar was drawn before the failure"
elif grep -q 'Recording \[' <<<"$after"; then
  why="a bar follows the failure's line: $(head -c 200 <<<"$after")"
elif compgen -G "$out/failing/v*.chapters-*" >/dev/null; then
  why="the chapters' file is left"
fi
check "no bar after \"Recording failed\"" "$why"

finish
