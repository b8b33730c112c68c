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
sqlite3 "$doc" <<'SQL'
PRAGMA application_id=1346454347;
PRAGMA user_version=8;
CREATE TABLE packs (id INTEGER PRIMARY KEY, name TEXT NOT NULL CHECK(length(trim(name)) > 0));
INSERT INTO packs VALUES(0,'Pack 1');
CREATE TABLE trucks (id INTEGER NOT NULL, name TEXT NOT NULL, x REAL NOT NULL, y REAL NOT NULL, z REAL NOT NULL, pack_id INTEGER NOT NULL REFERENCES packs(id), width REAL NOT NULL DEFAULT 2.4 CHECK(width BETWEEN 0.5 AND 5.0), length REAL NOT NULL DEFAULT 13.58 CHECK(length BETWEEN 1.0 AND 30.0), height REAL NOT NULL DEFAULT 2.936 CHECK(height BETWEEN 0.5 AND 5.0), identity TEXT NOT NULL DEFAULT '', PRIMARY KEY(pack_id,id));
INSERT INTO trucks VALUES(0,'Truck 1',0.0,0.0,0.0,0,2.472,13.58,2.936,'legacy-0');
CREATE TABLE cases (id INTEGER NOT NULL, placed INTEGER NOT NULL CHECK(placed IN (0,1)), group_id TEXT, preset_name TEXT, category TEXT NOT NULL, width REAL NOT NULL CHECK(width > 0), depth REAL NOT NULL CHECK(depth > 0), height REAL NOT NULL CHECK(height > 0), tipped INTEGER NOT NULL CHECK(tipped IN (0,1)), start_tipped INTEGER NOT NULL CHECK(start_tipped IN (0,1)), casters INTEGER NOT NULL CHECK(casters IN (0,1)), colour TEXT NOT NULL, x REAL NOT NULL, y REAL NOT NULL, z REAL NOT NULL, rotation_x REAL NOT NULL DEFAULT 0, rotation_y REAL NOT NULL DEFAULT 0, rotation_z REAL NOT NULL DEFAULT 0, rotation_w REAL NOT NULL DEFAULT 1, pack_id INTEGER NOT NULL REFERENCES packs(id), model INTEGER NOT NULL DEFAULT 0 CHECK(model BETWEEN 0 AND 4), PRIMARY KEY(pack_id,id));
INSERT INTO cases VALUES(0,1,NULL,'Gizmo cube','Audio',0.6,0.6,0.6,0,0,0,'blue',0.0,0.0,0.0,0.0,0.0,0.0,1.0,0,0);
CREATE TABLE bars (id INTEGER NOT NULL, truck_id INTEGER NOT NULL, track INTEGER NOT NULL CHECK(track >= 0), slot INTEGER NOT NULL CHECK(slot >= 0), pack_id INTEGER NOT NULL REFERENCES packs(id), PRIMARY KEY(pack_id,id), FOREIGN KEY(pack_id,truck_id) REFERENCES trucks(pack_id,id));
CREATE UNIQUE INDEX truck_identity_per_pack ON trucks(pack_id, identity);
SQL

start_program

# Ctrl+O and the GTK open dialog, the path typed into its location field.
open_project "$doc" "cube.pack — Haulvane" || true
[ "$(xdotool getwindowname "$wid")" = "cube.pack — Haulvane" ] || fail "the project did not open (title: $(xdotool getwindowname "$wid"))"
activate
sleep 1.2
import -window root "$work/loaded.png"

# Ctrl+S, then a moment after the title has lost its unsaved mark.
save() {
  xdotool key --clearmodifiers ctrl+s
  wait_for_title "cube.pack — Haulvane" || true
  sleep 0.5
}

# "x y count" of the pixels of exactly one colour in a screenshot.
pixels_of() {
  convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" "$work/mask.png"
  local count centroid
  count=$(convert "$work/mask.png" -format '%[fx:round(mean*w*h)]' info:)
  [ "$count" -gt 0 ] || { echo "0 0 0"; return; }
  centroid=$(identify -verbose -moments "$work/mask.png" | grep -m1 'Centroid:' | sed 's/.*Centroid: *//')
  echo "${centroid%,*} ${centroid#*,} $count"
}
red='#F55050'    # the X handle
green='#50DC6E'  # the Y handle
blue='#5596FF'   # the Z handle
face='#667A94'   # the cube's face turned from the light: its plain colour

read -r cx cy n <<<"$(pixels_of "$work/loaded.png" "$face")"
[ "$n" -gt 200 ] || fail "the cube is not on screen ($n pixels of its colour)"
read -r _ _ before_red <<<"$(pixels_of "$work/loaded.png" "$red")"
[ "$before_red" -eq 0 ] || fail "handle colours before anything is selected"

xdotool mousemove --sync "$(printf %.0f "$cx")" "$(printf %.0f "$cy")"
sleep 0.3
xdotool click 1
sleep 1
import -window root "$work/selected.png"
for colour in "$red" "$green" "$blue"; do
  read -r _ _ k <<<"$(pixels_of "$work/selected.png" "$colour")"
  [ "$k" -gt 100 ] || fail "no handle of colour $colour after selecting the cube ($k pixels)"
done

# Grab the X handle at the middle of its red pixels and drag it outwards,
# away from the cube, in small steps: 32 points, short of the side wall.
read -r hx hy _ <<<"$(pixels_of "$work/selected.png" "$red")"
read -r steps_x steps_y <<<"$(awk -v hx="$hx" -v hy="$hy" -v cx="$cx" -v cy="$cy" \
  'BEGIN { dx = hx - cx; dy = hy - cy; l = sqrt(dx*dx + dy*dy); printf "%.3f %.3f\n", dx / l * 4, dy / l * 4 }')"
px=$(printf %.0f "$hx")
py=$(printf %.0f "$hy")
xdotool mousemove --sync "$px" "$py"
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

read -r dx_after dy_after n_after <<<"$(pixels_of "$work/dragged.png" "$face")"
[ "$n_after" -gt 200 ] || fail "the cube left the screen"
moved=$(awk -v a="$cx" -v b="$dx_after" -v c="$cy" -v d="$dy_after" 'BEGIN { printf "%.0f", sqrt((a-b)^2 + (c-d)^2) }')
[ "$moved" -gt 20 ] || fail "the cube moved only $moved points on screen"

# Save and read the position back: only x changed.
save
read -r x y z <<<"$(sqlite3 -separator ' ' "$doc" 'SELECT x, y, z FROM cases;')"
awk -v x="$x" 'BEGIN { exit !(x > 0.1 || x < -0.1) }' || fail "x did not change ($x)"
awk -v x="$x" 'BEGIN { exit !(x <= 0.936 + 1e-4 && x >= -0.936 - 1e-4) }' || fail "the cube left the truck (x = $x)"
[ "$y" = "0.0" ] && [ "$z" = "0.0" ] || fail "y or z changed: $x $y $z"

# B starts a new load bar; it follows the pointer along the truck, away from
# the cube, and a click places it.
read -r gx gy _ <<<"$(pixels_of "$work/dragged.png" "$green")"
read -r tx ty <<<"$(awk -v gx="$gx" -v gy="$gy" -v cx="$dx_after" -v cy="$dy_after" \
  'BEGIN { printf "%.0f %.0f\n", cx + (gx - cx) * 3, cy + (gy - cy) * 3 }')"
xdotool mousemove --sync "$tx" "$((ty + 40))"
sleep 0.3
xdotool key --clearmodifiers b
sleep 0.5
for i in $(seq 1 8); do
  xdotool mousemove --sync "$tx" "$((ty + 40 - 5 * i))"
  sleep 0.05
done
sleep 0.5
import -window root "$work/bar_move.png"
xdotool click 1
sleep 0.5
save
import -window root "$work/bar_placed.png"
bars=$(sqlite3 -separator ' ' "$doc" 'SELECT track, slot FROM bars;')
[ "$(printf '%s\n' "$bars" | grep -c .)" = 1 ] || fail "expected one saved load bar, found: $bars"
read -r track slot <<<"$bars"
[ "$slot" -gt 140 ] || fail "the bar did not follow the pointer along the truck (track $track, slot $slot)"
echo "gizmo test passed: the cube moved $moved points on screen, to x = $x (y $y, z $z); a bar placed on track $track, slot $slot"
