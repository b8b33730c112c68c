#!/usr/bin/env bash
# End to end: two copies of the real program edit one case library.
# Copy B opens the library editor; copy A then removes the first row of the
# same library and saves. B removes another row from its editor, still
# showing what it read before, and saves: the save is refused, nothing of
# A's is lost, and B's editor stays open. Cancelled and opened again, B's
# editor shows what A stored, and B's removal saves beside A's.
#   library_conflict.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
skip_walkthrough
db=$XDG_DATA_HOME/Haulvane/application.sqlite3

names() { sqlite3 "$db" "SELECT group_concat(name, '|') FROM (SELECT name FROM libraries ORDER BY id)"; }
rows_of() { sqlite3 "$db" "SELECT COUNT(*) FROM cases WHERE library_id=(SELECT id FROM libraries WHERE name='$1')"; }
has_row() { sqlite3 "$db" "SELECT COUNT(*) FROM cases WHERE name='$1'"; }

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
# and in the editor the Remove buttons of the first two rows, Save and
# Cancel. The editor keeps room for one message line; the refused save's
# message takes two, so the editor then grows by a line.
menu_libraries=(279 14)
item_view_edit=(300 42)
# The colour of a button that the pointer is not over.
button_colour="#4C566A"
remove_row_1=(1197 168)
remove_row_2=(1197 198)
# With that message under the table the editor is taller and wider.
remove_row_1_error=(1190 161)
button_cancel_error=(155 768)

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

start_copy a
pid_a=$pid wid_a=$wid
wait_until '[ "$(names)" = "Generic Starter Library" ]' "no starter library in the database"
start_copy b
pid_b=$pid wid_b=$wid
starter_rows=$(rows_of "Generic Starter Library")

# B opens the editor first; A removes the first row and saves.
open_editor_item "$wid_b" "${item_view_edit[@]}"
open_editor_item "$wid_a" "${item_view_edit[@]}"
click_at "$wid_a" "${remove_row_1[@]}"
click_save "$wid_a"
wait_until '[ "$(has_row "LED Panel Case - Small")" = 0 ]' "A's removal was not saved"

# B, whose editor still shows that row, removes the second one and saves.
activate "$wid_b"
click_at "$wid_b" "${remove_row_2[@]}"
click_save "$wid_b"
sleep 1.5
import -window "$wid_b" "$work/refused.png"
[ "$(has_row "LED Panel Case - Small")" = 0 ] || fail "B's save brought back the row A removed"
[ "$(has_row "LED Panel Case - Large")" = 1 ] || fail "B's save went through over A's"
[ "$(rows_of "Generic Starter Library")" = $((starter_rows - 1)) ] || fail "the library does not hold A's version"

# Its editor is still open on its draft: Cancel closes it. Opened again it
# shows what A stored, so its first row is now the one B removes again.
# The error line stays until a save succeeds.
click_at "$wid_b" "${button_cancel_error[@]}"
open_editor_item "$wid_b" "${item_view_edit[@]}"
import -window "$wid_b" "$work/reopened.png"
click_at "$wid_b" "${remove_row_1_error[@]}"
click_save "$wid_b"
wait_until '[ "$(has_row "LED Panel Case - Large")" = 0 ]' "B's removal on the reopened editor was not saved"
[ "$(has_row "LED Panel Case - Small")" = 0 ] || fail "A's removal was lost"
[ "$(rows_of "Generic Starter Library")" = $((starter_rows - 2)) ] || fail "the library lost more than two rows"

quit_copy "$wid_a" "$pid_a" a
quit_copy "$wid_b" "$pid_b" b
[ "$(rows_of "Generic Starter Library")" = $((starter_rows - 2)) ] || fail "the library holds $(rows_of "Generic Starter Library") rows after both quit"
echo "library conflict test passed: $(names), $(rows_of "Generic Starter Library") rows"
