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

open_project "$doc" "trucks.pack — Haulvane" || true
[ "$(xdotool getwindowname "$wid")" = "trucks.pack — Haulvane" ] || fail "the project did not open (title: $(xdotool getwindowname "$wid"))"
activate
sleep 1.2
import -window root "$work/loaded.png"

save() {
  xdotool key --clearmodifiers ctrl+s
  wait_for_title "trucks.pack — Haulvane" || true
  sleep 0.5
}

red='#F55050'    # the X handle
face='#667A94'   # the cube's face turned from the light: its plain colour

read -r cx cy n <<<"$(pixels_of "$work/loaded.png" "$face")"
[ "$n" -gt 100 ] || fail "the cube is not on screen ($n pixels of its colour)"
xdotool mousemove --sync "$(printf %.0f "$cx")" "$(printf %.0f "$cy")"
sleep 0.3
xdotool click 1
sleep 1
import -window root "$work/selected.png"
read -r hx hy k <<<"$(pixels_of "$work/selected.png" "$red")"
[ "$k" -gt 50 ] || fail "no X handle after selecting the cube ($k red pixels)"

# 30 points along the handle, away from the cube, in eight steps.
read -r steps_x steps_y <<<"$(awk -v hx="$hx" -v hy="$hy" -v cx="$cx" -v cy="$cy" \
  'BEGIN { dx = hx - cx; dy = hy - cy; l = sqrt(dx*dx + dy*dy); printf "%.3f %.3f\n", dx / l * 3.75, dy / l * 3.75 }')"
xdotool mousemove --sync "$(printf %.0f "$hx")" "$(printf %.0f "$hy")"
sleep 0.3
xdotool mousedown 1
sleep 0.2
for i in $(seq 1 8); do
  xdotool mousemove --sync "$(awk -v p="$hx" -v s="$steps_x" -v i="$i" 'BEGIN { printf "%.0f", p + s * i }')" \
    "$(awk -v p="$hy" -v s="$steps_y" -v i="$i" 'BEGIN { printf "%.0f", p + s * i }')"
  sleep 0.05
done
sleep 0.3
import -window root "$work/dragging.png"
xdotool mouseup 1
sleep 0.5
import -window root "$work/dragged.png"

save
read -r x y z <<<"$(sqlite3 -separator ' ' "$doc" 'SELECT x, y, z FROM cases;')"
awk -v x="$x" 'BEGIN { exit !(x > 0.35) }' || fail "the drag did not move the cube along +X (x = $x)"
awk -v x="$x" 'BEGIN { exit !(x <= 0.936 + 1e-4) }' || fail "the cube left its truck: x = $x (the long truck ends at 0.936 for it)"
awk -v y="$y" 'BEGIN { exit !(y > 6.189 && y < 6.191) }' || fail "y changed: $y"
[ "$z" = "0.0" ] || fail "z changed: $z"
echo "gizmo two-truck test passed: the cube moved to x = $x (y $y, z $z), inside the long truck"
