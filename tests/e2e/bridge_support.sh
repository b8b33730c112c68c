#!/usr/bin/env bash
# End to end: a 1.4 m lid standing on the floor is moved with M onto two
# 0.6 m cases that stand 0.2 m apart and placed across the gap with a click:
# the saved file holds it on their tops, its centre over the gap, and
# nothing else moved. Screenshots in the scratch folder: loaded.png,
# bridging.png while the lid follows the pointer, placed.png.
#   bridge_support.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
skip_walkthrough

doc=$work/docs/bridge.pack
write_pack "$doc" <<'SQL'
INSERT INTO trucks VALUES(0,'Truck 1',0.0,0.0,0.0,0,2.472,13.58,2.936,'legacy-0');
INSERT INTO cases VALUES(0,1,NULL,'Left','Audio',0.6,0.6,0.6,0,0,0,'blue',-0.4,2.0,0.0,0.0,0.0,0.0,1.0,0,0);
INSERT INTO cases VALUES(1,1,NULL,'Right','Audio',0.6,0.6,0.6,0,0,0,'blue',0.4,2.0,0.0,0.0,0.0,0.0,1.0,0,0);
INSERT INTO cases VALUES(2,1,NULL,'Lid','Audio',1.4,0.6,0.1,0,0,0,'orange',0.0,-2.0,0.0,0.0,0.0,0.0,1.0,0,0);
SQL

start_program
blue='#667A94'    # the cases' faces turned from the light
orange='#E17D28'  # the lid's
open_project_or_fail "$doc" "bridge.pack — Haulvane"
wait_for_pixels loaded "$orange" 100 "the lid is not on screen"
lx=$at_x ly=$at_y
read -r bx by bn <<<"$(pixels_of "$work/loaded.png" "$blue")"
[ "$bn" -gt 100 ] || fail "the two cases are not on screen"

# Select the lid, M, and glide the pointer onto the right case's top next to
# the gap: the lid lands on that top, its edge aligned with the case's outer
# edge, which puts its centre over the middle of the gap.
# M waits for the selection's handles, the pointer for the move to show.
click_screen "$lx" "$ly"
wait_for_pixels selected "#F55050" 50 "no X handle after selecting the lid"
input_handled "the program did not settle after M" xdotool key --clearmodifiers m
read -r tx ty <<<"$(awk -v x="$bx" -v y="$by" -v dx=12 -v dy=-17 \
  'BEGIN { printf "%.0f %.0f\n", x + dx, y + dy }')"
read -r px py <<<"$(printf '%.0f %.0f' "$lx" "$ly")"
for i in $(seq 1 10); do
  xdotool mousemove --sync $((px + (tx - px) * i / 10)) $((py + (ty - py) * i / 10))
  sleep 0.05
done
xdotool mousemove_relative -- 1 0
xdotool mousemove_relative -- -1 0
# The lid follows the pointer: the preview of a snap shows around the pointer.
snapped='#50F0EB'
snap_at_pointer() { count_colour "$1" "160x160+$((tx - 80))+$((ty - 80))" "$snapped"; }
shot_until bridging snap_at_pointer '[ "$seen" -gt 50 ]'
[ "$seen" -gt 50 ] || fail "the lid does not snap onto the tops at the pointer"
# The click placed the lid once the title says so; then the file is read
# until it holds the lid on the tops.
xdotool click 1
wait_for_title "bridge.pack * — Haulvane" || fail "the click placed nothing: '$(xdotool getwindowname "$wid")'"
save_project "bridge.pack — Haulvane"
shot placed

row() { sqlite3 "$doc" "SELECT printf('%.4f %.4f %.4f', x, y, z) FROM cases WHERE preset_name = '$1';"; }
output_until '[ -n "$seen" ] && [ "$seen" != "0.0000 -2.0000 0.0000" ]' row Lid
[ "$(row Left)" = "-0.4000 2.0000 0.0000" ] || fail "the left case moved: $(row Left)"
[ "$(row Right)" = "0.4000 2.0000 0.0000" ] || fail "the right case moved: $(row Right)"
read -r x y z <<<"$(row Lid)"
awk -v x="$x" -v y="$y" -v z="$z" 'BEGIN { exit !(z == 0.6 && x > -0.1 && x < 0.1 && y == 2) }' ||
  fail "the lid was placed at x y z = $x $y $z, not across the gap on the two tops"

close_window
[ "$status" = 0 ] || fail "exit status $status"
echo "bridge support test passed: the lid at $x $y $z"
