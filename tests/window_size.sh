#!/usr/bin/env bash
# The window's size and the indicator, under a window manager (openbox) on a
# wide private Xvfb screen (1280 x 720), with the 16-second module looping
# from the bump scene: F makes the window cover the screen with the picture
# in its 4:3 shape in the middle (960 x 720) and black at the sides; F again
# gives back the window of before (640 x 480); a double click does as F; a
# window resized to an odd size (1001 x 333) shows the picture at the largest
# whole-number scale that fits (320 x 240) centred on black; M shows the
# indicator's box over the picture; and the show goes on throughout (frames
# within 3 s: a round of the loop starts with the scenes before bump run
# unseen).
# Screenshots of the root window (ImageMagick's import) show the picture.
#
#   bash tests/window_size.sh BUILD-DIR        (run by CTest from the source folder)
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
name=window_size
screen=1280x720x24
source tests/window.bash
for tool in openbox import convert xwininfo; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps installs it)"
done
openbox >"$out/openbox.log" 2>&1 &
helpers=$!
sleep 1
start_show --scale 2 --scene bump --loop
sleep 1

# The window's inside on the screen: WxH+X+Y.
inside() {
  xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /^ *Width/ { w = $NF } /^ *Height/ { h = $NF } END { print w "x" h "+" x "+" y }'
}
# Waits up to 3 s for the window's inside to be $1 (WxH).
has_size() {
  local deadline=$((SECONDS + 3))
  until [[ "$(inside)" == "$1"+* ]]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$2: the window is $(inside), not $1"
    sleep 0.1
  done
}
# The picture in the window: in one of up to ten screenshots, the lit
# pixels must lie within the box X0,Y0-X1,Y1 of the window's inside (two
# pixels of slack) and reach across all but a tenth of it each way. (A
# window manager may show the window at its new size a frame before the
# program has drawn the picture for it: a shot then is taken again.)
picture_within() { # X0 Y0 X1 Y1 WHAT
  local area lit lw lh lx ly full=0 outside=""
  area=$(inside)
  for _ in $(seq 10); do
    import -window root -crop "$area" +repage "$out/shot.png" 2>/dev/null || fail "$5: no screenshot"
    lit=$(convert "$out/shot.png" -fuzz 6% -bordercolor black -border 1 -format '%@' info: 2>/dev/null)
    IFS='x+' read -r lw lh lx ly <<<"$lit"
    lx=$((lx - 1)) ly=$((ly - 1))
    if [ "$lw" -le 1 ]; then # all black (a fade)
      sleep 0.3
      continue
    fi
    if [ "$lx" -lt $(($1 - 2)) ] || [ "$ly" -lt $(($2 - 2)) ] || [ $((lx + lw)) -gt $(($3 + 2)) ] ||
      [ $((ly + lh)) -gt $(($4 + 2)) ]; then
      outside="lit $lw x $lh at $lx,$ly in the window $area, outside $1,$2-$3,$4"
      sleep 0.3
      continue
    fi
    [ "$lw" -ge $((($3 - $1) * 9 / 10)) ] && [ "$lh" -ge $((($4 - $2) * 9 / 10)) ] && full=1
    [ "$full" -eq 1 ] && break
    sleep 0.3
  done
  [ "$full" -eq 1 ] || [ -z "$outside" ] || fail "$5: $outside"
  [ "$full" -eq 1 ] || fail "$5: the picture never filled $1,$2-$3,$4 (last lit: $lit)"
}

has_size 640x480 "at the start"
picture_within 0 0 640 480 "--scale 2"

key f
has_size 1280x720 "after F"
picture_within 160 0 1120 720 "fullscreen"
goes_on "fullscreen: " 3

key f
has_size 640x480 "after F again"
picture_within 0 0 640 480 "the window again"

read -r w h x y < <(inside | tr 'x+' '  ')
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click --repeat 2 --delay 60 1
has_size 1280x720 "after a double click"
xdotool click --repeat 2 --delay 60 1
has_size 640x480 "after a double click again"
# SDL 2.32 (Debian 13) may set the window's size of before once more as the
# window manager's last answer to leaving fullscreen arrives: a resize
# comes after it.
sleep 0.5

xdotool windowsize "$window" 1001 333
has_size 1001x333 "resized"
# 320 x 240 at (1001 - 320) / 2, (333 - 240) / 2.
picture_within 340 46 661 287 "resized to 1001 x 333"
goes_on "resized: " 3

# The indicator: a box of one dark colour from the picture's corner (6, 6),
# its top padding three rows of the box's colour.
xdotool windowsize "$window" 640 480
has_size 640x480 "resized back"
key m
sleep 0.3
import -window root -crop "$(inside)" +repage "$out/shot.png" 2>/dev/null
box=$(convert "$out/shot.png" -crop 60x4+14+14 +repage -format '%k %[fx:maxima.intensity]' info:)
{ [ "${box%% *}" = 1 ] && awk -v i="${box#* }" 'BEGIN { exit !(i < 0.3) }'; } ||
  fail "no indicator box after M (its top rows: ${box%% *} colours, brightest $box)"

key Escape
wait_end 2000
[ "$status" -eq 0 ] || fail "status $status after Escape, not 0"
echo "$name: 1 passed, 0 failed"
