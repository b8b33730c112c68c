#!/usr/bin/env bash
# End to end: the red case of a loaded deck (bars on track 0 in slots 10 and
# 40 of the default truck) selected with both its bars by a crossing box in
# the Left view, then moved with M in the Front view 0.4 m across the truck
# with the pointer 1 cm above the deck, as a hand holds it: Enter places it,
# and the saved file holds the case standing on its two bars at the deck
# level (0.35 m) and the bars in their slots. Screenshots in the scratch
# folder: left.png, selected.png, front.png, moving.png while the move runs,
# status.png (the status line then), placed.png.
#   deck_moved_with_bars.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
source "$(dirname "$0")/lib/deck.sh"
start_session "$@"
open_deck

# The Left view (key 3): y runs across the screen (+y to the left), z up it.
# A crossing box over the red case and both bars, short of the cube: from
# y -6.4, z 0.2 (beyond the bar in slot 10) to y -4.5, z 0.6.
view_from_side 3 left 470 420
crossing_box -6.4 0.2 -4.5 0.6
shot selected

# The Front view (key 1): x across the screen, z up it. The pointer on the
# case's middle (its bottom 0.25 m below), M, then 0.4 m across with the
# bottom held 1 cm above the deck, and Enter.
view_from_side 1 front 470 420
point_to 0 0.6
input_handled "the program did not settle after M" xdotool key --clearmodifiers m
walk_pointer 0 0.6 0.4 0.61
shot moving
status_line status
input_handled "the program did not settle after Enter" xdotool key --clearmodifiers Return
shot placed

save_project "deck.pack — Haulvane"
output_until '[ "$seen" != "0.0000" ]' sqlite3 "$doc" "SELECT printf('%.4f', x) FROM cases WHERE id = 0;"
row=$(sqlite3 "$doc" "SELECT printf('%.4f %.4f %.4f', x, y, z) FROM cases WHERE id = 0;")
read -r x y z <<<"$row"
bars=$(sqlite3 "$doc" "SELECT group_concat(track || ':' || slot, ' ') FROM (SELECT track, slot FROM bars ORDER BY slot);")
awk -v x="$x" 'BEGIN { exit !(x > 0.3 && x < 0.5) }' || fail "the red case was not placed 0.4 m across: it stands at x y z = $row (bars $bars)"
[ "$z" = "0.3500" ] || fail "the red case stands at z $z, not on the deck at 0.35 (x y z = $row, bars $bars)"
[ "$y" = "-5.4692" ] || fail "the red case moved along the truck to y $y"
[ "$bars" = "0:10 0:40" ] || fail "the bars stand in $bars, not in slots 10 and 40 of track 0"

close_window
[ "$status" = 0 ] || fail "exit status $status"
echo "deck moved with its bars test passed: $row, bars $bars"
