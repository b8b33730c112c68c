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

has_row() { sqlite3 "$db" "SELECT COUNT(*) FROM cases WHERE name='$1'"; }

# Window-relative places of the widgets at 1280 x 800: the menu's item, and
# in the editor the Remove buttons of the first two rows. The editor keeps
# room for one message line; the refused save's message takes two, so the
# editor then grows by a line and is wider.
item_view_edit=(300 42)
remove_row_1=(1197 168)
remove_row_2=(1197 198)
remove_row_1_error=(1190 161)
button_cancel_error=(155 768)

start_copy a
pid_a=$pid wid_a=$wid
wait_until '[ "$(library_names)" = "Generic Starter Library" ]' "no starter library in the database"
start_copy b
pid_b=$pid wid_b=$wid
starter_rows=$(library_rows "Generic Starter Library")

# B opens the editor first; A removes the first row and saves.
open_library_item "$wid_b" "${item_view_edit[@]}"
open_library_item "$wid_a" "${item_view_edit[@]}"
click_window_handled "$wid_a" "${remove_row_1[@]}"
click_save_library "$wid_a"
wait_until '[ "$(has_row "LED Panel Case - Small")" = 0 ]' "A's removal was not saved"

# B, whose editor still shows that row, removes the second one and saves.
activate "$wid_b"
click_window_handled "$wid_b" "${remove_row_2[@]}"
click_save_library "$wid_b"
# The refusal shows as a line of the error red (text drawn in about
# 214, 127, 138) below B's rows; the checks of the database wait for it.
error_text() { convert "$1" -fuzz 12% -fill black +opaque "#D67F8A" -fill white -opaque "#D67F8A" -format '%[fx:int(mean*w*h+0.5)]' info:; }
shot_until refused error_text '[ "$seen" -gt 1000 ]' "$wid_b"
[ "$seen" -gt 1000 ] || fail "B's editor shows no refusal ($seen pixels of the error red)"
[ "$(has_row "LED Panel Case - Small")" = 0 ] || fail "B's save brought back the row A removed"
[ "$(has_row "LED Panel Case - Large")" = 1 ] || fail "B's save went through over A's"
[ "$(library_rows "Generic Starter Library")" = $((starter_rows - 1)) ] || fail "the library does not hold A's version"

# Its editor is still open on its draft: Cancel closes it. Opened again it
# shows what A stored, so its first row is now the one B removes again.
# The error line stays until a save succeeds.
click_window_handled "$wid_b" "${button_cancel_error[@]}"
open_library_item "$wid_b" "${item_view_edit[@]}"
shot_until reopened picture_hash true "$wid_b"
click_window_handled "$wid_b" "${remove_row_1_error[@]}"
click_save_library "$wid_b"
wait_until '[ "$(has_row "LED Panel Case - Large")" = 0 ]' "B's removal on the reopened editor was not saved"
[ "$(has_row "LED Panel Case - Small")" = 0 ] || fail "A's removal was lost"
[ "$(library_rows "Generic Starter Library")" = $((starter_rows - 2)) ] || fail "the library lost more than two rows"

quit_copy "$wid_a" "$pid_a" a
quit_copy "$wid_b" "$pid_b" b
[ "$(library_rows "Generic Starter Library")" = $((starter_rows - 2)) ] || fail "the library holds $(library_rows "Generic Starter Library") rows after both quit"
echo "library conflict test passed: $(library_names), $(library_rows "Generic Starter Library") rows"
