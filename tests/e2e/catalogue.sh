#!/usr/bin/env bash
# End to end: the catalogue in the real window. The starter library's
# categories show in the side panel, a search narrows them, a click on a
# case row and a click in the truck place that case, and a saved file holds
# it with its preset name.
#   catalogue.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
start_program

# Window points (the window is 1280 x 800): the search field sits at the
# top of the case libraries area, the catalogue below it.
at() { xdotool mousemove --window "$wid" "$1" "$2"; sleep 0.1; }
# Closed category headers fill the catalogue in the header colour (94, 129, 172).
header_pixels() { count_colour "$1" "300x300+960+500" "#5e81ac"; }
shot_until start header_pixels '[ "$seen" -gt 20000 ]'
headers=$seen
[ "$headers" -gt 20000 ] || fail "no category sections in the side panel ($headers pixels)"

# Each input waits for what the one before it shows: the cursor in the
# search field, the picked case under the pointer.
at 1050 437
input_handled "the program did not settle after a click into the search field" xdotool click 1
xdotool type --delay 40 "panel small"
# Two sections are left, open, each with one row.
shot_until search header_pixels '[ "$seen" -lt "$headers" ]'
left=$seen
[ "$left" -lt "$headers" ] || fail "the search did not narrow the catalogue ($left of $headers pixels)"

# The second row is "LED Panel Case - Small" (Video Carts sorts after FOH Lighting).
at 1060 606
input_handled "the program did not settle after a click on the case row" xdotool click 1
for p in "900 520" "800 510" "700 495" "600 480" "560 470"; do at $p; done
# A last small relative step, as a hand on a mouse makes: there and back in
# two frames, not summed to nothing in one.
xdotool mousemove_relative -- 3 0
sleep 0.2
xdotool mousemove_relative -- -3 0
shot moving
xdotool click 1
shot_changed placed moving

save_as "$work/docs/placed.pack"
name=$(sqlite3 "$work/docs/placed.pack" "SELECT preset_name FROM cases WHERE placed = 1;")
[ "$name" = "LED Panel Case - Small" ] || fail "the saved file holds '$name'"

close_window
echo "catalogue test passed: $headers header pixels, then $left; placed '$name'"
