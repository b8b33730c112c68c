#!/usr/bin/env bash
# End to end: with the program on a busy core, a single click on the first
# row's Width cell of the case library editor, then "700", Tab, "1111", Tab,
# "222" and Enter typed in one go, put 700, 1111 and 222 mm into that row's
# width, depth and height; Save library stores them, and every other value
# of every row is stored as it was (read back from the application
# database). Screenshots: editor.png before the click, typed.png before the
# save.
#   size_cell_tab.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
skip_walkthrough
db=$XDG_DATA_HOME/Haulvane/application.sqlite3

# Window-relative places at 1280 x 800 with the starter library's rows.
item_view_edit=(300 42)
first_width=(605 169)

# Every row of the first library: position, name, category and sizes in
# metres to a tenth of a millimetre.
library_rows_text() {
  sqlite3 "$db" "SELECT position, name, category, printf('%.4f', width), printf('%.4f', depth),
    printf('%.4f', height) FROM cases WHERE library_id=(SELECT id FROM libraries ORDER BY id LIMIT 1)
    ORDER BY position"
}

start_program
share_core_with_busy_loop
trap 'kill "$busy" 2>/dev/null; end_session' EXIT

output_until '[ -n "$seen" ]' library_rows_text
before=$seen
[ -n "$before" ] || fail "the starter library has no rows in the database"
# The first row with its three sizes typed; the others as they were.
expected=$(awk -F'|' 'BEGIN { OFS = "|" } NR == 1 { $4 = "0.7000"; $5 = "1.1110"; $6 = "0.2220" } { print }' <<<"$before")

library_menu "$wid" "${item_view_edit[@]}"
shot editor
click_window_handled "$wid" "${first_width[@]}"
# One command, so that the keys go out at full speed (a `type` would take
# every word after it as text to type).
input_handled "the program did not settle after the sizes typed with Tab between them" \
  xdotool key --delay 0 7 0 0 Tab 1 1 1 1 Tab 2 2 2 Return
shot typed
click_save_library "$wid"
output_until '[ "$seen" = "$expected" ]' library_rows_text
if [ "$seen" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$seen") | sed 's/^/  /' >&2 || true
  fail "the rows saved after a click on a width, 700, Tab, 1111, Tab, 222 and Enter are not the rows typed (< expected, > saved)"
fi
echo "size cell test passed: the clicked row's width, depth and height saved as typed, $(wc -l <<<"$seen") rows read back"
