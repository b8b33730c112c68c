#!/usr/bin/env bash
# End to end: a loaded deck (bars on track 0 in slots 10 and 40 of the
# default truck, a red 0.6 x 1.574 x 0.5 m case on them) and a 0.6 m cube on
# the floor 1 m beyond slot 40. A crossing box in the Left view takes the
# cube and the bar in slot 40, M, and the pointer goes 1.5 m toward the
# closed end: the move would leave the red case on one bar, so Enter does
# not place it, the preview shows it blocked and the status line reads
# "Move case: Case 1 would be left without support."; after Escape the
# saved file holds the deck and the cube as they stood. Screenshots in the
# scratch folder: left.png, selected.png, refused.png while the move runs,
# status.png (the status line then), cancelled.png.
#   deck_bar_refused.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
source "$(dirname "$0")/lib/deck.sh"
start_session "$@"
open_deck

# The Left view (key 3): y runs across the screen (+y to the left), z up it.
# The deck right of the middle: the move goes to the left.
view_from_side 3 left 640 420
# A crossing box (dragged right to left) over the bar in slot 40 and the
# cube, below the red case's bottom: from y -4.75, z 0.05 to y -3.3, z 0.28.
crossing_box -4.75 0.05 -3.3 0.28
shot selected

# M with the pointer on the cube, then 1.5 m toward the closed end in small
# steps, and Enter.
point_to -3.7072 0.3
input_handled "the program did not settle after M" xdotool key --clearmodifiers m
walk_pointer -3.7072 0.3 -2.2072 0.3
read -r _ _ before <<<"$(pixels_of "$work/selected.png" "$blocked")"
wait_for_pixels refused "$blocked" $((before + 100)) "the move that strands the red case on one bar is not shown blocked"
input_handled "the program did not settle after Enter" xdotool key --clearmodifiers Return
wait_for_pixels still "$blocked" $((before + 100)) "Enter placed the move that leaves the red case on one bar"
status_line status

xdotool key --clearmodifiers Escape
save_project "deck.pack — Haulvane"
shot cancelled
output_until '[ -n "$seen" ]' sqlite3 "$doc" "SELECT group_concat(slot, ' ') FROM (SELECT slot FROM bars ORDER BY slot);"
[ "$seen" = "10 40" ] || fail "the saved bars stand in slots $seen"
rows=$(sqlite3 "$doc" "SELECT group_concat(printf('%.4f %.4f', y, z), ' | ') FROM (SELECT y, z FROM cases ORDER BY id);")
[ "$rows" = "-5.4692 0.3500 | -3.7072 0.0000" ] || fail "the saved cases stand at y z = $rows"

close_window
[ "$status" = 0 ] || fail "exit status $status"
echo "deck bar refused test passed"
