#!/usr/bin/env bash
# End to end: a chord tapped faster than a frame keeps its modifier. In the
# case library editor's name field, `xdotool key ctrl+a` (press and release
# of both keys within a few milliseconds) selects the whole name, so the
# letters typed next replace it; the saved library name shows it. Four
# tries, each reopening the editor. Screenshots stay in the scratch folder
# (try1.png to try4.png, before each save).
#   chord_keys.sh <haulvane binary> <scratch folder>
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
button_save=(72 748)


start_program
for try in 1 2 3 4; do
  library_menu "$wid" "${item_view_edit[@]}"
  click_window_handled "$wid" "${field_name[@]}"
  # The letters wait for the program to have handled the chord, and the
  # Save for the letters; a Ctrl+A that selected nothing leaves the old name
  # in front of them, and the saved name then says so.
  input_handled "the program did not settle after Ctrl+A" xdotool key ctrl+a
  input_handled "the program did not settle after the typed name" xdotool type --delay 40 "Tour $try"
  shot "try$try"
  click_window "$wid" "${button_save[@]}"
  output_until '[ "$seen" = "Tour $try" ]' first_name
  [ "$seen" = "Tour $try" ] || fail "try $try: Ctrl+A did not select the name; saved as \"$seen\""
done
echo "chord test passed: Ctrl+A tapped in one go selected the whole name in 4 of 4 tries"
