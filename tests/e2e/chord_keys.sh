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
  click_window "$wid" "${field_name[@]}"
  xdotool key ctrl+a
  sleep 0.3
  xdotool type --delay 40 "Tour $try"
  sleep 0.3
  import -window root "$work/try$try.png"
  click_window "$wid" "${button_save[@]}"
  name=""
  for _ in $(seq 1 20); do
    name=$(sqlite3 "$db" "SELECT name FROM libraries ORDER BY id LIMIT 1")
    [ "$name" = "Tour $try" ] && break
    sleep 0.2
  done
  [ "$name" = "Tour $try" ] || fail "try $try: Ctrl+A did not select the name; saved as \"$name\""
done
echo "chord test passed: Ctrl+A tapped in one go selected the whole name in 4 of 4 tries"
