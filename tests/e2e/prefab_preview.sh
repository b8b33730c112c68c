#!/usr/bin/env bash
# End to end: the prefab preview in the real window. A prefab of three cases
# is put into the application database; Case libraries > View / edit current
# library... and the Prefabs tab show it. While "Rotate preview" is on, two
# screenshots differ, and only inside the preview; with it off the picture
# stands still for a second, until a drag over it turns the view.
#   prefab_preview.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
skip_walkthrough
db=$XDG_DATA_HOME/Haulvane/application.sqlite3

# The first run makes the database with the starter library (id 0).
start_program
close_window
[ -f "$db" ] || fail "no application database after the first run"
sqlite3 "$db" <<'SQL'
INSERT INTO prefabs VALUES (0, 0, 'Drum riser', '');
INSERT INTO prefab_cases VALUES
  (0, 0, 0, NULL, 'Audio', 0.6, 1.22, 0.9, 'Blue', 0, 0, 1, 0.3, 0.61, 0.0, 0, 0, 0, 1, 0),
  (0, 0, 1, NULL, 'Audio', 0.6, 1.22, 0.9, 'Red', 0, 0, 1, 0.9, 0.61, 0.0, 0, 0, 0, 1, 0),
  (0, 0, 2, NULL, 'Audio', 1.2, 1.22, 0.5, 'Yellow', 0, 0, 0, 0.6, 0.61, 0.9, 0, 0, 0, 1, 2);
SQL

start_program

# The pointer glides to a window point in small steps, then clicks: the
# toolkit follows relative motion, so a single jump may go unseen. The
# pauses are the hand's; click_handled then waits for the program to have
# handled the click.
px=640; py=400
glide() {
  local x=$1 y=$2 i
  for i in 1 2 3 4 5 6; do
    xdotool mousemove --window "$wid" $((px + (x - px) * i / 6)) $((py + (y - py) * i / 6))
    sleep 0.04
  done
  px=$x; py=$y
  sleep 0.2
}
click_at() {
  glide "$1" "$2"
  xdotool click 1
}
click_handled() {
  glide "$1" "$2"
  input_handled "the program did not settle after a click at ($1, $2)" xdotool click 1
}

# Window-relative places at 1280 x 800: the menu, its first item, the tab
# (the editor keeps one size on both tabs).
# The Prefabs tab turns the preview at once, so the program never rests
# after that click: the pointer leaves the tab once the preview is there.
click_handled 279 14
click_handled 300 42
click_at 98 107

# The preview is the run of the extreme background (36, 41, 51) down the
# column at x = 290 around y = 400, and along the row 5 px below its top.
# run <png> <geometry of a 1-px line> <index to start from> prints the first
# and last index of the run of that colour through the start (-1 -1 when
# the start has another colour).
run() {
  convert "$1" -crop "$2" +repage -depth 8 txt:- | awk -v s="$3" '
    NR > 1 { split($1, xy, "[,:]"); i = xy[1] + xy[2]; bg[i] = ($3 == "#242933") }
    END {
      if (!bg[s]) { print "-1 -1"; exit }
      a = s; while ((a - 1) in bg && bg[a - 1]) a--
      b = s; while ((b + 1) in bg && bg[b + 1]) b++
      print a, b
    }'
}
# "top bottom left right" of the preview in a picture; the turning cases may
# cross the column, so the picture is the one where the area shows whole.
area() {
  local t b
  read -r t b <<<"$(run "$1" 1x800+290+0 400)"
  [ "$t" -ge 0 ] || { echo "-1 -1 -1 -1"; return; }
  echo "$t $b $(run "$1" 1280x1+0+$((t + 5)) 290)"
}
preview_there='read -r top bottom left right <<<"$seen"; [ $((bottom - top)) -gt 200 ] && [ $((right - left)) -gt 400 ]'
# While the preview turns the program never rests, so these pictures go by
# what they measure alone (cpu_check=0, see programs_cpu).
cpu_check=0 shot_until tab area "$preview_there" "$wid"
# Away from the preview, so no hover changes anything.
glide 640 760
cpu_check=0 shot_until turn1 area "$preview_there" "$wid"
read -r top bottom left right <<<"$seen"
[ "$top" -ge 0 ] || fail "no preview background at (290, 400)"
[ $((bottom - top)) -gt 200 ] && [ $((right - left)) -gt 400 ] ||
  fail "the preview area is too small: ($left, $top) - ($right, $bottom)"

# What differs between two screenshots: pixel count and bounding box WxH+X+Y.
changed() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true; }
changed_box() {
  convert "$work/$1.png" "$work/$2.png" -compose difference -composite -threshold 0 -format '%@' info:
}
# The preview turns: the picture is one where it has.
turned_from_first() { [ "$(compare -metric AE "$work/turn1.png" "$1" null: 2>&1 || true)" -gt 2000 ] && echo yes || echo no; }
cpu_check=0 shot_until turn2 turned_from_first '[ "$seen" = yes ]' "$wid"
moved=$(changed turn1 turn2)
[ "$moved" -gt 2000 ] || fail "the preview did not turn ($moved pixels changed)"
IFS='x+' read -r bw bh bx by <<<"$(changed_box turn1 turn2)"
[ "$bx" -ge "$left" ] && [ "$by" -ge "$top" ] && [ $((bx + bw - 1)) -le "$right" ] &&
  [ $((by + bh - 1)) -le "$bottom" ] ||
  fail "pixels changed outside the preview ($left, $top) - ($right, $bottom): ${bw}x${bh}+${bx}+${by}"

# "Rotate preview" off: the picture stands still. The pointer leaves the
# box once its tick is gone: the toolkit takes a click on the release, where
# the pointer is then.
# The tick is drawn in the text's near white, which neither the box nor its
# hover fill comes close to.
tick() {
  convert "$1" -crop 24x24+$((left + 2))+$((top - 32)) +repage -colorspace gray -threshold 75% \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}
[ "$(tick "$work/turn2.png")" -gt 20 ] || fail "no tick in the Rotate preview box"
click_at $((left + 14)) $((top - 20))
shot_until unticked tick '[ "$seen" -lt 5 ]' "$wid"
[ "$seen" -lt 5 ] || fail "a click on Rotate preview left its tick ($seen pixels)"
glide 640 760
# The first picture once the turn has stopped, the second a second later:
# that second is what the check measures. The second picture too is the one
# that stands still: a preview still turning never gives two alike, and the
# last one taken then differs from the first.
shot_until still1 picture_hash true "$wid"
sleep 1.0
shot_until still2 picture_hash true "$wid"
still=$(changed still1 still2)
[ "$still" -eq 0 ] || fail "the preview kept turning with Rotate preview off ($still pixels changed)"

# A drag across the preview turns the view; nothing outside it changes.
cx=$(((left + right) / 2)); cy=$(((top + bottom) / 2))
# A click where the drag starts first: the toolkit learns where the pointer
# is from a button event, so no hover left from the check box changes later.
glide $((cx - 100)) "$cy"
xdotool click 1
shot_until undragged picture_hash true "$wid"
# The press is handled before the pointer moves: the preview takes the drag
# where the frame that sees the press finds the pointer.
input_handled "the program did not settle after the press" xdotool mousedown 1
glide $((cx + 50)) $((cy + 30))
xdotool mouseup 1
shot_changed dragged undragged "$wid"
turned=$(changed undragged dragged)
[ "$turned" -gt 2000 ] || fail "a drag did not turn the preview ($turned pixels changed)"
IFS='x+' read -r bw bh bx by <<<"$(changed_box undragged dragged)"
[ "$bx" -ge "$left" ] && [ "$by" -ge "$top" ] && [ $((bx + bw - 1)) -le "$right" ] &&
  [ $((by + bh - 1)) -le "$bottom" ] ||
  fail "a drag changed pixels outside the preview: ${bw}x${bh}+${bx}+${by}"

input_handled "the program did not settle after Escape" xdotool key --clearmodifiers Escape
close_window
echo "prefab preview test passed: turned $moved px, still with the turn off, dragged $turned px"
