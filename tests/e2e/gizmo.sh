#!/usr/bin/env bash
# End to end: a project with one case is opened in the real program; a click
# selects the case and shows the axis gizmo's handles; dragging the red X
# handle with real X input moves the case along X only, which the saved
# file shows. Screenshots before and after the drag stay in the scratch
# folder (loaded.png, selected.png, dragged.png).
#   gizmo.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
skip_walkthrough

# One 0.6 m cube standing at the centre of the default truck's floor.
doc=$work/docs/cube.pack
write_pack "$doc" <<'SQL'
INSERT INTO trucks VALUES(0,'Truck 1',0.0,0.0,0.0,0,2.472,13.58,2.936,'legacy-0');
INSERT INTO cases VALUES(0,1,NULL,'Gizmo cube','Audio',0.6,0.6,0.6,0,0,0,'blue',0.0,0.0,0.0,0.0,0.0,0.0,1.0,0,0);
SQL

start_program

red='#F55050'    # the X handle
green='#50DC6E'  # the Y handle
blue='#5596FF'   # the Z handle
face='#667A94'   # the cube's face turned from the light: its plain colour

# Ctrl+O and the GTK open dialog, the path typed into its location field.
open_project_or_fail "$doc" "cube.pack — Haulvane"
wait_for_pixels loaded "$face" 200 "the cube is not on screen"
cx=$at_x cy=$at_y

read -r _ _ before_red <<<"$(pixels_of "$work/loaded.png" "$red")"
[ "$before_red" -eq 0 ] || fail "handle colours before anything is selected"

click_screen "$cx" "$cy"
wait_for_pixels selected "$red" 100 "no X handle after selecting the cube"
for colour in "$red" "$green" "$blue"; do
  read -r _ _ k <<<"$(pixels_of "$work/selected.png" "$colour")"
  [ "$k" -gt 100 ] || fail "no handle of colour $colour after selecting the cube ($k pixels)"
done

# Grab the X handle at the middle of its red pixels and drag it outwards,
# away from the cube, in small steps: 32 points, short of the side wall.
read -r hx hy _ <<<"$(pixels_of "$work/selected.png" "$red")"
drag_away "$hx" "$hy" "$cx" "$cy" 32

read -r dx_after dy_after n_after <<<"$(pixels_of "$work/dragged.png" "$face")"
[ "$n_after" -gt 200 ] || fail "the cube left the screen"
moved=$(awk -v a="$cx" -v b="$dx_after" -v c="$cy" -v d="$dy_after" 'BEGIN { printf "%.0f", sqrt((a-b)^2 + (c-d)^2) }')
[ "$moved" -gt 20 ] || fail "the cube moved only $moved points on screen"

# Save and read the position back: only x changed.
save_project "cube.pack — Haulvane"
output_until '[ -n "$seen" ] && [ "$seen" != "0.0 0.0 0.0" ]' sqlite3 -separator ' ' "$doc" 'SELECT x, y, z FROM cases;'
read -r x y z <<<"$seen"
awk -v x="$x" 'BEGIN { exit !(x > 0.1 || x < -0.1) }' || fail "x did not change ($x)"
awk -v x="$x" 'BEGIN { exit !(x <= 0.936 + 1e-4 && x >= -0.936 - 1e-4) }' || fail "the cube left the truck (x = $x)"
[ "$y" = "0.0" ] && [ "$z" = "0.0" ] || fail "y or z changed: $x $y $z"

# B starts a new load bar; it follows the pointer along the truck, away from
# the cube, and a click places it.
read -r gx gy _ <<<"$(pixels_of "$work/dragged.png" "$green")"
read -r tx ty <<<"$(awk -v gx="$gx" -v gy="$gy" -v cx="$dx_after" -v cy="$dy_after" \
  'BEGIN { printf "%.0f %.0f\n", cx + (gx - cx) * 3, cy + (gy - cy) * 3 }')"
# The pointer moves once the bar is drawn under it, and the save waits for
# the title to say the bar is placed.
xdotool mousemove --sync "$tx" "$((ty + 40))"
input_handled "the program did not settle after B" xdotool key --clearmodifiers b
for i in $(seq 1 8); do
  xdotool mousemove --sync "$tx" "$((ty + 40 - 5 * i))"
  sleep 0.05
done
shot bar_move
xdotool click 1
wait_for_title "cube.pack * — Haulvane" || fail "the click placed no load bar: '$(xdotool getwindowname "$wid")'"
save_project "cube.pack — Haulvane"
shot bar_placed
output_until '[ -n "$seen" ]' sqlite3 -separator ' ' "$doc" 'SELECT track, slot FROM bars;'
bars=$seen
[ "$(printf '%s\n' "$bars" | grep -c .)" = 1 ] || fail "expected one saved load bar, found: $bars"
read -r track slot <<<"$bars"
[ "$slot" -gt 140 ] || fail "the bar did not follow the pointer along the truck (track $track, slot $slot)"
echo "gizmo test passed: the cube moved $moved points on screen, to x = $x (y $y, z $z); a bar placed on track $track, slot $slot"
