#!/usr/bin/env bash
# End to end: a case from the catalogue held over a deck of two load bars
# 1.17 m apart in a 13.6 m truck. No two bars can carry it there and nothing
# else holds it up, so a click does not leave it in the air: the saved file
# holds it on the floor beside the deck. Screenshots in the scratch folder:
# over_deck.png while it follows the pointer, placed.png after the click.
#   deck_support.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"

# The deck: a saved empty project, its truck lengthened to 13.6 m, with two
# bars on the lowest track in slots 122 and 145 (1.17 m apart, around the
# truck's middle).
start_program
base=$work/docs/deck.pack
save_as "$base"
close_window
[ "$status" = 0 ] || fail "exit status $status after saving the empty project"
sqlite3 "$base" "UPDATE trucks SET length = 13.6;
  INSERT INTO bars (id, truck_id, track, slot, pack_id) VALUES (0, 0, 0, 122, 0), (1, 0, 0, 145, 0);"
[ "$(sqlite3 "$base" "SELECT count(*) FROM bars;")" = 2 ] || fail "the bars were not written"

start_program
open_project "$base" "deck.pack — Haulvane" || fail "deck.pack did not open"
shot opened

at() { xdotool mousemove --window "$wid" "$1" "$2"; sleep 0.1; }
# The catalogue's search field, then the row "Camera Kit Case - Large"
# (the search leaves the Backline section with two rows above it).
# Each input waits for what the one before it shows: the cursor in the
# search field, the picked case under the pointer.
at 1050 437
input_handled "the program did not settle after a click into the search field" xdotool click 1
xdotool type --delay 40 "camera kit case - large"
shot_changed search opened
at 1060 644
input_handled "the program did not settle after a click on the case row" xdotool click 1
# Over the deck, in the middle of the truck.
for p in "900 500" "800 480" "700 460" "470 452"; do at $p; done
# A last small relative step, there and back in two frames.
xdotool mousemove_relative -- 3 0
sleep 0.2
xdotool mousemove_relative -- -3 0
shot over_deck
xdotool click 1
shot_changed placed over_deck

# The title says the project is saved before the program has seen the click
# too, so the file is read until it holds a placed case.
xdotool key --clearmodifiers ctrl+s
output_until '[ -n "$seen" ]' sqlite3 "$base" "SELECT preset_name FROM cases WHERE placed = 1;"
name=$seen
wait_for_title "deck.pack — Haulvane" || fail "the save left the title at '$(xdotool getwindowname "$wid")'"
[ "$name" = "Camera Kit Case - Large" ] || fail "the saved file holds '$name'"
row=$(sqlite3 "$base" "SELECT printf('%.4f %.4f %.4f %.4f %.4f', x, y, z, depth, width) FROM cases WHERE placed = 1;")
[ -n "$row" ] || fail "the saved file holds no placed case"
[ "$(echo "$row" | wc -l)" = 1 ] || fail "the saved file holds $(echo "$row" | wc -l) placed cases"
read -r x y z depth width <<<"$row"
# Slot s lies 0.0508 (s + 1) m from the door end of the truck, whose middle
# is at y = 0: the bars at y = -0.5516 and 0.6168, each 0.05 m deep.
awk -v y="$y" -v z="$z" -v d="$depth" 'BEGIN {
  low = -6.8 + 0.0508 * 123 - 0.025; high = -6.8 + 0.0508 * 146 + 0.025
  beside = (y + d / 2 <= low + 0.0002) || (y - d / 2 >= high - 0.0002)
  exit !(z == 0 && beside)
}' || fail "the case was placed at x y z = $x $y $z (depth $depth): not on the floor beside the deck"

close_window
[ "$status" = 0 ] || fail "exit status $status"
echo "deck support test passed: placed at $x $y $z"
