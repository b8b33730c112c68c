#!/usr/bin/env bash
# End to end: the tool bar and the tape measure in the real window. The five
# buttons show at the left edge; a hovered one widens into its card; Ctrl+Shift+N
# adds a truck that a saved file holds with its own name and identity; T and
# two clicks on the floor show a measured length.
#   tools.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
start_program

window_origin
# The window is 1280 x 800: the middle button (New case) spans y 378..422.
shot bar
move_to 30 400
# The card's body reaches past x = 200 at the middle button's height, in the
# hovered fill (94, 129, 172) or the plain one (36, 41, 51); the neighbouring
# button stays 44 points wide. The card grows over a few frames: the picture
# is the one where it has stopped.
body() {
  echo $(($(count_colour "$1" "$2" "#5e81ac") + $(count_colour "$1" "$2" "#242933")))
}
card_widths() {
  echo "$(body "$1" "100x20+$((ORIGIN_X + 120))+$((ORIGIN_Y + 390))")" \
    "$(body "$1" "100x20+$((ORIGIN_X + 120))+$((ORIGIN_Y + 446))")"
}
shot_until card card_widths 'read -r wide narrow <<<"$seen"; [ "$wide" -gt 1000 ] && [ "$narrow" -lt 10 ]'
read -r wide narrow <<<"$seen"
[ "$wide" -gt 1000 ] || fail "the hovered button did not widen into its card ($wide pixels)"
[ "$narrow" -lt 10 ] || fail "a button that is not hovered widened ($narrow pixels)"

move_to 600 650
xdotool key --clearmodifiers ctrl+shift+n
wait_for_title "Untitled * — Haulvane" || fail "Ctrl+Shift+N left the title at '$(xdotool getwindowname "$wid")'"
save_as "$work/docs/two.pack"
trucks=$(sqlite3 "$work/docs/two.pack" "SELECT count(*), count(DISTINCT name), count(DISTINCT identity) FROM trucks;")
[ "$trucks" = "2|2|2" ] || fail "trucks in the saved file (count, names, identities): $trucks"

# T, then two clicks on the floor of the new truck, now in the middle of the
# view once Home has framed it: the view may ease there, and the clicks wait
# for a picture that has stopped changing.
# The first click waits for T to be taken, the second for the first (two
# clicks within one frame would count as one).
xdotool key --clearmodifiers Home
shot framed
input_handled "the program did not settle after T" xdotool key --clearmodifiers t
move_to 420 520
input_handled "the program did not settle after the first click" xdotool click 1
move_to 520 470
xdotool click 1
# The length label sits on a plate of the extreme background (36, 41, 51),
# which nothing else in that part of the view uses.
plate() { count_colour "$1" "500x300+$((ORIGIN_X + 220))+$((ORIGIN_Y + 300))" "#242933"; }
shot_until tape plate '[ "$seen" -gt 500 ]'
drawn=$seen
[ "$drawn" -gt 500 ] || fail "no length label drawn ($drawn pixels)"

xdotool key --clearmodifiers Escape
close_window
echo "tools test passed: card $wide px, two trucks saved, tape $drawn px"
