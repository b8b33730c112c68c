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

names() { sqlite3 "$db" "SELECT group_concat(name, '|') FROM (SELECT name FROM libraries ORDER BY id)"; }
rows_of() { sqlite3 "$db" "SELECT COUNT(*) FROM cases WHERE library_id=(SELECT id FROM libraries WHERE name='$1')"; }

start_copy() {
  local tag=$1
  shift
  copy=$tag launch "$@"
  wait_for_window "no window of copy $tag" "copy $tag ended before its window appeared"
  wait_for_frame "start-$tag" "$wid"
}

# Moves to a point of the window in small steps, then in one jump, and clicks.
click_at() {
  local w=$1 x=$2 y=$3
  for d in 12 8 4; do
    xdotool mousemove --window "$w" $((x - d)) $((y - d))
    sleep 0.05
  done
  xdotool mousemove --window "$w" "$x" "$y"
  sleep 0.3
  xdotool click 1
  sleep 0.5
}

# Window-relative places of the widgets at 1280 x 800: the menu, its items,
# and in the editor the name field and Save. The editor is centred and keeps
# its size whatever the library holds, so they are in the same places with
# the starter's rows and for a new library without rows.
menu_libraries=(279 14)
item_view_edit=(300 42)
# The colour of a button that the pointer is not over.
button_colour="#4C566A"
item_new=(300 64)
field_name=(690 79)
# The second button of the centred "Unable to complete action" modal.
button_quit_without=(610 513)

# Clicks the editor's "Save library": the lowest button at the editor's left
# edge, where the editor's height puts it.
click_save() {
  local w=$1 y
  y=$(lowest_run_middle "$w" 18 13 "$button_colour")
  [ -n "$y" ] || fail "no Save library button in the editor"
  click_at "$w" 72 "$y"
}

open_editor_item() {
  local w=$1 x=$2 y=$3
  activate "$w"
  click_at "$w" "${menu_libraries[@]}"
  click_at "$w" "$x" "$y"
  sleep 0.5
}

type_library_name() {
  local w=$1 text=$2 x=$3 y=$4
  click_at "$w" "$x" "$y"
  # Each key is held over a few frames: the GUI reads key states once a frame.
  xdotool keydown ctrl
  sleep 0.3
  xdotool keydown a
  sleep 0.3
  xdotool keyup a
  sleep 0.2
  xdotool keyup ctrl
  sleep 0.2
  xdotool type --delay 40 "$text"
  sleep 0.3
}

# Waits until the shell expression in $1 holds, or fails with $2.
wait_until() {
  for _ in $(seq 1 40); do
    eval "$1" && return 0
    sleep 0.25
  done
  fail "$2"
}

quit_copy() {
  close_window "$1" "$2" "copy $3"
  [ "$status" = 0 ] || fail "copy $3 ended with status $status"
}

start_copy b
pid_b=$pid wid_b=$wid
wait_until '[ "$(names)" = "Generic Starter Library" ]' "no starter library in the database"
starter_rows=$(rows_of "Generic Starter Library")

# B renames the library, so that a copy started for the walkthrough adds the
# starter library anew; only that copy's exit would save it.
open_editor_item "$wid_b" "${item_view_edit[@]}"
type_library_name "$wid_b" "Tour Kit" "${field_name[@]}"
import -window "$wid_b" "$work/renamed.png"
click_save "$wid_b"
wait_until '[ "$(names)" = "Tour Kit" ]' "B's rename was not saved"

start_copy c --tutorial-first-launch
pid_c=$pid wid_c=$wid
activate "$wid_c"
xdotool key --clearmodifiers Escape  # "Not now" to the walkthrough
sleep 1

# Meanwhile B stores a library of that name.
open_editor_item "$wid_b" "${item_new[@]}"
type_library_name "$wid_b" "Generic Starter Library" "${field_name[@]}"
import -window "$wid_b" "$work/new-b.png"
click_save "$wid_b"
wait_until '[ "$(names)" = "Tour Kit|Generic Starter Library" ]' "B's new library was not saved"

# C's exit save cannot succeed: the close request leaves it open with the
# error, which offers to quit without saving the libraries.
wmctrl -i -c "$wid_c"
sleep 3
kill -0 "$pid_c" 2>/dev/null || fail "copy c ended although its library changes could not be saved"
grep -q 'Cannot save case libraries: Another running copy of the program saved a library named "Generic Starter Library"' \
  "$work/err-c.log" || fail "copy c logged no refused library save"
activate "$wid_c"
sleep 0.5
import -window root "$work/exit-refused.png"
click_at "$wid_c" "${button_quit_without[@]}"
for _ in $(seq 1 50); do
  kill -0 "$pid_c" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$pid_c" 2>/dev/null && fail "copy c did not end after Quit without saving libraries"
status=0
wait "$pid_c" || status=$?
forget "$pid_c"
[ "$status" = 0 ] || fail "copy c ended with status $status"
[ "$(names)" = "Tour Kit|Generic Starter Library" ] || fail "libraries after c quit: $(names)"
[ "$(rows_of "Generic Starter Library")" = 0 ] || fail "c's starter rows reached the database"

quit_copy "$wid_b" "$pid_b" b
[ "$(names)" = "Tour Kit|Generic Starter Library" ] || fail "libraries after b quit: $(names)"
[ "$(rows_of "Tour Kit")" = "$starter_rows" ] || fail "Tour Kit holds $(rows_of "Tour Kit") rows"
echo "library exit test passed: $(names)"
