#!/usr/bin/env bash
# End to end: every pack of a saved file holds the same cases when a case's
# size was typed and saved at once. With the program on a busy core and a
# project of two packs holding the same three cases open, a click on case 3
# (the Selected case pane shows), a single click on the pane's Width, then
# in one go "0.5", Ctrl+S, a single click on Width (or Depth), "0.7" and
# Tab. The file read back with sqlite3 holds the case 0.5 m wide in pack 1
# and the same three cases in pack 2: the typed size was carried to every
# pack before the save wrote the file. Screenshots: case.png with the pane
# shown, then ROW-saved.png for each row.
#   packs_after_save.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
skip_walkthrough
doc=$work/docs/packs.pack
title="packs.pack — Haulvane"

# Window-relative places at 1280 x 800: the Width and Depth fields of the
# Selected case pane, and a band inside Width left of the number.
width_field=(1137 307)
depth_field=(1137 342)
width_band=160x16+1008+299
field_fill="#242933"

# The default truck in two packs, each holding three cases 0.9 m on a side:
# two toward the doors, case 3 in the middle of the floor, where the camera
# frames the truck.
write_pack "$doc" <<'SQL'
INSERT INTO packs VALUES(1,'Pack 2');
INSERT INTO trucks VALUES(0,'Truck 1',0.0,0.0,0.0,0,2.472,13.58,2.936,'legacy-0');
INSERT INTO trucks VALUES(0,'Truck 1',0.0,0.0,0.0,1,2.472,13.58,2.936,'legacy-0');
WITH p(pack) AS (VALUES(0),(1)), c(i, x, y) AS (VALUES(0,-0.6,-4.0),(1,0.6,-4.0),(2,0.0,0.0))
INSERT INTO cases SELECT i,1,NULL,'Crate','Audio',0.9,0.9,0.9,0,0,0,'blue',x,y,0.0,0.0,0.0,0.0,1.0,pack,0
  FROM p, c;
SQL

# Points of the field's fill where the Width field is drawn.
width_fill() { count_colour "$1" "$width_band" "$field_fill"; }

# Each pack's cases as width x depth x height, sorted, the packs one a line.
case_sets() {
  sqlite3 "$doc" "SELECT group_concat(k, ',') FROM (SELECT pack_id, printf('%.3fx%.3fx%.3f', width, depth, height) AS k
    FROM cases ORDER BY pack_id, k) GROUP BY pack_id ORDER BY pack_id"
}
# The sets, and whether both packs hold the same one with case 3 as typed.
in_step() {
  local first second
  first=$(sed -n 1p <<<"$seen")
  second=$(sed -n 2p <<<"$seen")
  [ -n "$first" ] && [ "$first" = "$second" ] && grep -q "$1" <<<"$first"
}

start_in_view
open_project_or_fail "$doc" "$title"
output_until '[ -n "$seen" ]' case_sets
[ "$(wc -l <<<"$seen")" = 2 ] || fail "the project holds not two packs of cases but: $seen"

share_core_with_busy_loop
trap 'kill "$busy" 2>/dev/null; end_session' EXIT
click_window_handled "$wid" "$cx" "$cy"
shot_until case width_fill '[ "$seen" -gt 1500 ]' "$wid"
[ "$seen" -gt 1500 ] || fail "a click on case 3 did not show the Selected case pane's Width field ($seen points of its fill)"

# row | the field clicked right after the save. In this order: the Tab that
# ends the second row's entry goes on to Height, and the pane scrolls it
# into view, away from the places above.
rows=(
  'same|width'
  'next|depth'
)
failures=()
for row in "${rows[@]}"; do
  IFS='|' read -r name second <<<"$row"
  if [ "$second" = width ]; then point=("${width_field[@]}"); else point=("${depth_field[@]}"); fi
  click_window_handled "$wid" "${width_field[@]}"
  # The size, the save, the click and the second number at full speed: the
  # save finds the field still typing, the click comes before it has written
  # the file.
  input_handled "$name: the program did not settle after 0.5, Ctrl+S, a click and 0.7" \
    xdotool key --delay 0 0 period 5 ctrl+s mousemove --window "$wid" "${point[@]}" click 1 \
    key --delay 0 0 period 7 Tab
  output_until 'in_step "0.500x0.900x0.900"' case_sets
  sets=$(tr '\n' '/' <<<"$seen")
  in_step "0.500x0.900x0.900" ||
    failures+=("$name: after 0.5, Ctrl+S, a click on $second, 0.7 and Tab the file's packs hold: $sets")
  shot_until "$name-saved" picture_hash true "$wid"
done
if [ "${#failures[@]}" -gt 0 ]; then
  fail "$(printf '%s\n' "${failures[@]}")"
fi
echo "packs after save test passed: ${#rows[@]} of ${#rows[@]} saves right before a second entry wrote the same cases in both packs (last: $sets)"
