#!/usr/bin/env bash
# End to end: M held still, then Enter, leaves the load as it stood. The
# default truck with bars on track 0 in slots 10, 25 and 40, the red
# 0.6 x 1.574 x 0.5 m case standing on all three, and a 0.6 m cube on the
# floor under a lone bar on track 1 (slot 60, its beam clear of the cube's
# top, a barrier across the truck all the same). A crossing box in the Left
# view takes the red case and the bar in slot 40; in the Isometric view the
# pointer on the red case, M, Enter: nothing moves. Then a click on the cube,
# M, Enter: the move is not shown blocked and places it where it stood. The
# title never gains its unsaved mark, and the saved file holds the cases and
# bars as they were. Screenshots in the scratch folder: left.png,
# selected.png, isometric.png, deck_held.png (the status line while the deck
# case is held), deck_placed.png, cube_held.png, cube_placed.png.
#   deck_held_move.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
source "$(dirname "$0")/lib/deck.sh"
start_session "$@"
skip_walkthrough
doc=$work/docs/deck.pack
title="deck.pack — Haulvane"
write_pack "$doc" <<'SQL'
INSERT INTO trucks VALUES(0,'Truck 1',0.0,0.0,0.0,0,2.472,13.58,2.936,'legacy-0');
INSERT INTO cases VALUES(0,1,NULL,'Deck case','Audio',0.6,1.574,0.5,0,0,0,'red',0.0,-5.4692,0.35,0.0,0.0,0.0,1.0,0,0);
INSERT INTO cases VALUES(1,1,NULL,'Cube','Audio',0.6,0.6,0.6,0,0,0,'yellow',0.0,-3.7072,0.0,0.0,0.0,0.0,1.0,0,0);
INSERT INTO bars VALUES(0,0,0,10,0);
INSERT INTO bars VALUES(1,0,0,25,0);
INSERT INTO bars VALUES(2,0,0,40,0);
INSERT INTO bars VALUES(3,0,1,60,0);
SQL
start_program
open_project_or_fail "$doc" "$title"
yellow='#E6C841'  # the cube's faces

# The Left view (key 3): a crossing box over the near end of the red case
# and the bar in slot 40 (y -4.7072), short of the bar in slot 25 and of
# the cube: from y -4.8072, z 0.2 to y -4.6072, z 0.6.
view_from_side 3 left 470 420
crossing_box -4.8072 0.2 -4.6072 0.6
shot selected

# The Isometric view (key 7), fitted with Home: the pointer on the middle
# of the red case's picture.
eval "$(xdotool getwindowgeometry --shell "$wid")"
input_handled "the program did not settle after Ctrl went down" xdotool keydown ctrl
input_handled "the program did not settle after Ctrl+7" xdotool key 7
input_handled "the program did not settle after Ctrl went up" xdotool keyup ctrl
input_handled "the program did not settle after Home" xdotool key Home
wait_for_pixels isometric "$red" 200 "the red case is not on screen in the Isometric view"
held_still() {
  local x y
  x=$(printf %.0f "$1") y=$(printf %.0f "$2")
  xdotool mousemove --sync "$((x + 6))" "$((y + 6))"
  sleep 0.1
  input_handled "the program did not settle with the pointer on the case" xdotool mousemove --sync "$x" "$y"
  input_handled "the program did not settle after M" xdotool key --clearmodifiers m
}
held_still "$at_x" "$at_y"
read -r _ _ before <<<"$(pixels_of "$work/isometric.png" "$blocked")"
status_line deck_held
input_handled "the program did not settle after Enter" xdotool key --clearmodifiers Return
shot deck_placed
[ "$(xdotool getwindowname "$wid")" = "$title" ] || fail "M and Enter with the pointer held still changed the deck (title: $(xdotool getwindowname "$wid"))"

# The cube under the lone bar: a click on it selects it alone; M, Enter.
wait_for_pixels cube "$yellow" 200 "the cube is not on screen in the Isometric view"
input_handled "the program did not settle after the click on the cube" \
  xdotool mousemove --sync "$(printf %.0f "$at_x")" "$(printf %.0f "$at_y")" click 1
held_still "$at_x" "$at_y"
shot cube_held
read -r _ _ now <<<"$(pixels_of "$work/cube_held.png" "$blocked")"
[ "$now" -le $((before + 20)) ] || fail "the cube held where it stood is shown blocked ($now pixels of $blocked)"
status_line cube_status
input_handled "the program did not settle after Enter" xdotool key --clearmodifiers Return
shot cube_placed
[ "$(xdotool getwindowname "$wid")" = "$title" ] || fail "M and Enter on the cube changed the document (title: $(xdotool getwindowname "$wid"))"

# Saved: the cases and the bars as they were, the bars in their order.
save_project "$title"
output_until '[ -n "$seen" ]' sqlite3 "$doc" "SELECT group_concat(track || ':' || slot, ' ') FROM (SELECT track, slot FROM bars ORDER BY id);"
[ "$seen" = "0:10 0:25 0:40 1:60" ] || fail "the saved bars stand in $seen"
rows=$(sqlite3 "$doc" "SELECT group_concat(printf('%.4f %.4f %.4f', x, y, z), ' | ') FROM (SELECT x, y, z FROM cases ORDER BY id);")
[ "$rows" = "0.0000 -5.4692 0.3500 | 0.0000 -3.7072 0.0000" ] || fail "the saved cases stand at x y z = $rows"

close_window
[ "$status" = 0 ] || fail "exit status $status"
echo "deck held move test passed"
