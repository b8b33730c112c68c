#!/usr/bin/env bash
# End to end: a close request while the case library editor holds a changed
# draft, in the real window. The document itself has no unsaved change. The
# window's close button, and then Ctrl+Q, each bring up the editor's
# "Discard changes?" over the editor and the program keeps running; "Keep
# editing" leaves the draft, whose Save then stores it in the application
# database (checked with sqlite3). The next close request ends the program.
#   close_with_draft.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
skip_walkthrough
db=$XDG_DATA_HOME/Haulvane/application.sqlite3

# Window-relative places at 1280 x 800: the Case libraries menu's "View /
# edit current library..." and the editor's name field. The question is
# centred in the window, "Discard" and "Keep editing" side by side; their
# row is found by the colour of "Discard", which the pointer is never over.
item_view_edit=(300 42)
field_name=(690 79)
discard_x=494
keep_editing_x=587

start_program
wait_until '[ "$(library_names)" = "Generic Starter Library" ]' "the starter library is not in the database"
open_library_item "$wid" "${item_view_edit[@]}"
type_into_field "$wid" "Kept Draft" "${field_name[@]}"
save_y=$(lowest_run_middle "$wid" 18 13 "$library_button_colour")
[ -n "$save_y" ] || fail "no Save library button in the editor"
shot_until draft picture_hash true "$wid"

# The editor's buttons are dimmed while the question covers it. A picture
# of a window that is just closing can hang, hence the bound.
editor_covered() {
  timeout 10 xwd -id "$wid" -silent >"$work/covered.xwd" 2>/dev/null || return 1
  [ "$(convert "$work/covered.xwd" -format "%[hex:p{28,$save_y}]" info:)" != "${library_button_colour#\#}" ]
}

# Whether the program's window is still there (an ended program stays a
# process until the script waits for it, so its window is what tells).
window_there() { xdotool getwindowname "$wid" >/dev/null 2>&1; }

# Waits for the question after a close request (HOW, for the messages),
# pictures it as NAME.png and answers "Keep editing".
#   keep_editing HOW NAME
keep_editing() {
  how=$1
  wait_until 'window_there || fail "the program closed at the $how and dropped the draft"; editor_covered' \
    "no question over the editor after the $1"
  shot_until "$2" picture_hash true "$wid"
  local y
  y=$(lowest_run_middle "$wid" $((discard_x - 24)) 48 "$library_button_colour")
  [ -n "$y" ] || fail "no Keep editing button after the $1"
  click_window "$wid" "$keep_editing_x" "$y"
  wait_until 'window_there || fail "the program closed after Keep editing"; ! editor_covered' \
    "the question stayed after Keep editing"
}

wmctrl -i -c "$wid"
keep_editing "close button" asked-close

# Ctrl+Q, each key held over a few frames: the GUI reads key states once a
# frame.
activate
xdotool keydown ctrl
sleep 0.3
xdotool keydown q
sleep 0.3
xdotool keyup q
sleep 0.2
xdotool keyup ctrl
keep_editing "Ctrl+Q" asked-ctrl-q

[ "$(library_names)" = "Generic Starter Library" ] || fail "the draft reached the database before its Save"
shot_until kept picture_hash true "$wid"
click_save_library "$wid"
wait_until '[ "$(library_names)" = "Kept Draft" ]' "the kept draft did not reach the database: $(library_names)"
[ "$(library_rows "Kept Draft")" = 61 ] || fail "the saved library lost its rows"

# Nothing is left unsaved: the next close request ends the program.
close_window
[ "$status" = 0 ] || fail "the program ended with status $status"
[ "$(library_names)" = "Kept Draft" ] || fail "the library changed at exit: $(library_names)"
echo "close with draft test passed: $(library_names)"
