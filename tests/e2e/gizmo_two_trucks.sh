#!/usr/bin/env bash
# End to end: two trucks side by side, the 13.58 m one and an 8 m one beside
# it with the end walls in line. A case stands near the end wall of the long
# truck, where the short truck's floor centre is nearer than the long one's.
# A 30-point drag of the gizmo's X handle with real X input slides it along
# X inside its own truck; the saved file shows it there. Screenshots stay in
# the scratch folder (loaded.png, selected.png, dragging.png, dragged.png).
#   gizmo_two_trucks.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
skip_walkthrough

# A 0.6 m cube 0.6 m from the long truck's end wall, right of its centre line.
doc=$work/docs/trucks.pack
write_pack "$doc" <<'SQL'
INSERT INTO trucks VALUES(0,'Truck 1',0.0,0.0,0.0,0,2.472,13.58,2.936,'legacy-0');
INSERT INTO trucks VALUES(1,'Truck 2',5.486,2.79,0.0,0,2.5,8.0,2.45,'legacy-1');
INSERT INTO cases VALUES(0,1,NULL,'Gizmo cube','Audio',0.6,0.6,0.6,0,0,0,'blue',0.3,6.19,0.0,0.0,0.0,0.0,1.0,0,0);
SQL

start_program

red='#F55050'    # the X handle
face='#667A94'   # the cube's face turned from the light: its plain colour

open_project_or_fail "$doc" "trucks.pack — Haulvane"
wait_for_pixels loaded "$face" 100 "the cube is not on screen"
cx=$at_x cy=$at_y
click_screen "$cx" "$cy"
wait_for_pixels selected "$red" 50 "no X handle after selecting the cube"
hx=$at_x hy=$at_y

# 30 points along the handle, away from the cube, in eight steps.
drag_away "$hx" "$hy" "$cx" "$cy" 30

save_project "trucks.pack — Haulvane"
output_until '[ -n "$seen" ] && [ "$seen" != "0.3 6.19 0.0" ]' sqlite3 -separator ' ' "$doc" 'SELECT x, y, z FROM cases;'
read -r x y z <<<"$seen"
awk -v x="$x" 'BEGIN { exit !(x > 0.35) }' || fail "the drag did not move the cube along +X (x = $x)"
awk -v x="$x" 'BEGIN { exit !(x <= 0.936 + 1e-4) }' || fail "the cube left its truck: x = $x (the long truck ends at 0.936 for it)"
awk -v y="$y" 'BEGIN { exit !(y > 6.189 && y < 6.191) }' || fail "y changed: $y"
[ "$z" = "0.0" ] || fail "z changed: $z"
echo "gizmo two-truck test passed: the cube moved to x = $x (y $y, z $z), inside the long truck"
