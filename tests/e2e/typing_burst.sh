#!/usr/bin/env bash
# End to end: keys and text typed faster than frames, with the program on a
# busy core, reach the case library editor whole and in order. Five times,
# `xdotool key ctrl+a` and a name with capitals go to the "Library name"
# field in one go, at full speed, and Save library stores exactly that name
# (read back from the application database); then Tab from a row's category
# and "1000" typed in the same go put 1000 mm into its width, saved as 1 m.
# Screenshots before each save stay in the scratch folder (name1.png to
# name5.png, width.png).
#   typing_burst.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
skip_walkthrough
db=$XDG_DATA_HOME/Haulvane/application.sqlite3

# Window-relative places at 1280 x 800 with the starter library's rows.
item_view_edit=(300 42)
field_name=(690 90)
first_category=(300 169)

first_width() {
  sqlite3 "$db" "SELECT width FROM cases WHERE library_id=(SELECT id FROM libraries ORDER BY id LIMIT 1) ORDER BY position LIMIT 1"
}

start_program
share_core_with_busy_loop
trap 'kill "$busy" 2>/dev/null; end_session' EXIT

names=("Tour Kit" "Stage Left Rig" "FOH Riser Set" "Big Top West" "Main Hall AV")
for try in 1 2 3 4 5; do
  name=${names[$((try - 1))]}
  library_menu "$wid" "${item_view_edit[@]}"
  click_window_handled "$wid" "${field_name[@]}"
  input_handled "the program did not settle after Ctrl+A and \"$name\"" \
    xdotool key --delay 0 ctrl+a type --delay 0 "$name"
  shot "name$try"
  click_save_library "$wid"
  output_until '[ "$seen" = "$name" ]' first_name
  [ "$seen" = "$name" ] || fail "try $try: Ctrl+A and \"$name\" typed at once were saved as \"$seen\""
done

library_menu "$wid" "${item_view_edit[@]}"
click_window_handled "$wid" "${first_category[@]}"
input_handled "the program did not settle after Tab and 1000" xdotool key --delay 0 Tab type --delay 0 1000
shot width
click_save_library "$wid"
output_until '[ "$seen" = 1.0 ]' first_width
[ "$seen" = 1.0 ] || fail "Tab and 1000 typed at once saved the first width as $seen m, not 1.0 m"
echo "typing burst test passed: 5 of 5 names saved whole, and the width typed after Tab saved as $seen m"
