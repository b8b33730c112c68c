#!/usr/bin/env bash
# End to end: an exit save that can never succeed, with two copies of the
# real program on one application database. A copy started for the
# walkthrough adds the starter library, which only its exit saves, while the
# other copy stores a library of that name. The close request leaves the
# first copy open with an error that says so; its "Quit without saving
# libraries" ends it, the database keeping the other copy's library.
#   library_exit.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
skip_walkthrough
db=$XDG_DATA_HOME/Haulvane/application.sqlite3

# Window-relative places of the widgets at 1280 x 800: the menu's items,
# and in the editor the name field. The editor is centred and keeps its size
# whatever the library holds, so the field is in the same place with the
# starter's rows and for a new library without rows.
item_view_edit=(300 42)
item_new=(300 64)
field_name=(690 79)
# The second button of the centred "Unable to complete action" modal.
button_quit_without=(610 513)

start_copy b
pid_b=$pid wid_b=$wid
wait_until '[ "$(library_names)" = "Generic Starter Library" ]' "no starter library in the database"
starter_rows=$(library_rows "Generic Starter Library")

# B renames the library, so that a copy started for the walkthrough adds the
# starter library anew; only that copy's exit would save it.
open_library_item "$wid_b" "${item_view_edit[@]}"
type_into_field "$wid_b" "Tour Kit" "${field_name[@]}"
shot_until renamed picture_hash true "$wid_b"
click_save_library "$wid_b"
wait_until '[ "$(library_names)" = "Tour Kit" ]' "B's rename was not saved"

start_copy c --tutorial-first-launch
pid_c=$pid wid_c=$wid
activate "$wid_c"
input_handled "the program did not settle after Escape" xdotool key --clearmodifiers Escape

# Meanwhile B stores a library of that name.
open_library_item "$wid_b" "${item_new[@]}"
type_into_field "$wid_b" "Generic Starter Library" "${field_name[@]}"
shot_until new-b picture_hash true "$wid_b"
click_save_library "$wid_b"
wait_until '[ "$(library_names)" = "Tour Kit|Generic Starter Library" ]' "B's new library was not saved"

# C's exit save cannot succeed: the close request leaves it open with the
# error, which offers to quit without saving the libraries.
wmctrl -i -c "$wid_c"
refused='Cannot save case libraries: Another running copy of the program saved a library named "Generic Starter Library"'
wait_until 'grep -qF "$refused" "$work/err-c.log"' "copy c logged no refused library save"
kill -0 "$pid_c" 2>/dev/null || fail "copy c ended although its library changes could not be saved"
activate "$wid_c"
# The error's modal, drawn and standing still, before its button is clicked.
shot exit-refused
click_window "$wid_c" "${button_quit_without[@]}"
wait_for_end "$pid_c" "copy c did not end after Quit without saving libraries"
[ "$status" = 0 ] || fail "copy c ended with status $status"
[ "$(library_names)" = "Tour Kit|Generic Starter Library" ] || fail "libraries after c quit: $(library_names)"
[ "$(library_rows "Generic Starter Library")" = 0 ] || fail "c's starter rows reached the database"

quit_copy "$wid_b" "$pid_b" b
[ "$(library_names)" = "Tour Kit|Generic Starter Library" ] || fail "libraries after b quit: $(library_names)"
[ "$(library_rows "Tour Kit")" = "$starter_rows" ] || fail "Tour Kit holds $(library_rows "Tour Kit") rows"
echo "library exit test passed: $(library_names)"
