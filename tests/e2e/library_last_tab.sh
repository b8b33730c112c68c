#!/usr/bin/env bash
# End to end: with the program on a busy core, a single click on the Height
# cell of the case library editor's last row, then "1150", Tab, "99" and
# Enter typed in one go. The height is the window's last field, so Tab
# leaves it with 1150 mm and nothing is typing after it: the digits go
# nowhere, and Enter saves the library (or, where it only ended an entry,
# Save library does): the row is stored 1150 mm high and every other value
# of the library as it was (read back from the application database). The
# starter library is cut to three rows by a first start, so that its last
# row is in view without scrolling. Screenshots: editor.png before the
# click, typed.png before the save.
#   library_last_tab.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
skip_walkthrough
db=$XDG_DATA_HOME/Haulvane/application.sqlite3
rows=3

# Window-relative places at 1280 x 800 with three rows in the library.
item_view_edit=(300 42)
last_height=(816 228)

# The first library's name, then each of its rows: position, name, category
# and sizes in metres to a tenth of a millimetre.
library_text() {
  sqlite3 "$db" "SELECT name FROM libraries ORDER BY id LIMIT 1;
    SELECT position, name, category, printf('%.4f', width), printf('%.4f', depth), printf('%.4f', height)
    FROM cases WHERE library_id=(SELECT id FROM libraries ORDER BY id LIMIT 1) ORDER BY position"
}
last_height_mm() { awk -F'|' 'END { printf "%.1f", $6 * 1000 }' <<<"$1"; }

# The first start writes the starter library; it is cut while no copy runs.
start_program
wait_until '[ "$(library_rows "Generic Starter Library")" -gt "$rows" ]' "the starter library has no more than $rows rows in the database"
close_window
[ "$status" = 0 ] || fail "the first start ended with status $status"
sqlite3 "$db" "DELETE FROM cases WHERE position >= $rows
  AND library_id=(SELECT id FROM libraries ORDER BY id LIMIT 1)"

start_program
share_core_with_busy_loop
trap 'kill "$busy" 2>/dev/null; end_session' EXIT

output_until '[ -n "$seen" ]' library_text
before=$seen
[ "$(wc -l <<<"$before")" = $((rows + 1)) ] || fail "the cut library is not a name and $rows rows: $before"
[ "$(last_height_mm "$before")" != "1150.0" ] || fail "the last row is 1150 mm high before anything is typed"
# The last row 1150 mm high; the name and the other values as they were.
expected=$(awk -F'|' 'BEGIN { OFS = "|" } NR == n { $6 = "1.1500" } { print }' n=$((rows + 1)) <<<"$before")

library_menu "$wid" "${item_view_edit[@]}"
shot editor
click_window_handled "$wid" "${last_height[@]}"
# One command, so that the keys go out at full speed.
input_handled "the program did not settle after 1150, Tab, 99 and Enter" \
  xdotool key --delay 0 1 1 5 0 Tab 9 9 Return
shot typed
# Enter saves the library, as Save library does, when no field is typing,
# and the editor closes; Enter that ends an entry leaves it open, and then
# Save library is clicked.
save_button=$(lowest_run_middle "$wid" 18 13 "$library_button_colour")
[ -z "$save_button" ] || click_window "$wid" 72 "$save_button"
output_until '[ "$seen" = "$expected" ]' library_text
saved=$seen
if [ "$saved" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$saved") | sed 's/^/  /' >&2 || true
  fail "after a click on the last row's Height, 1150, Tab, 99, Enter (and Save library) the last row is" \
    "$(last_height_mm "$saved") mm high, expected 1150.0 mm; the library as saved differs as above (< expected, > saved)"
fi
echo "last field test passed: the last row saved 1150 mm high, 99 typed after Tab went nowhere, $rows rows read back"
