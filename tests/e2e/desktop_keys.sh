#!/usr/bin/env bash
# End to end: the keys a Linux desktop user presses, in the real window under
# a window manager. Delete removes the selected case (the title loses its
# "*"), Ctrl+Z brings it back; Ctrl+Q with that unsaved change shows "Save
# changes?" and Escape answers Cancel; Ctrl+Q again and Enter answer Save:
# the save dialog asks for a name, the project is written and the program
# ends with status 0. On the way the context menu names Ctrl+G, and the
# inventory editor asks before Escape drops a changed draft and saves it on
# Enter. Screenshots: placed.png, deleted.png, context_menu.png,
# discard_question.png, editor_kept.png, inventory_saved.png, quit_prompt.png,
# prompt_cancelled.png, save_dialog.png.
#   desktop_keys.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
skip_walkthrough
start_in_view

clean="Untitled — Haulvane"
changed="Untitled * — Haulvane"

# A new case placed in the middle of the truck; it stays selected. The
# pointer moves once the new case is drawn under it, and the click waits for
# the case to stand still where the pointer took it.
xdotool mousemove --window "$wid" $cx $((cy - 60))
input_handled "the program did not settle after N" xdotool key --clearmodifiers n
for i in 1 2 3 4 5 6; do
  xdotool mousemove --window "$wid" $cx $((cy - 60 + 10 * i))
  sleep 0.05
done
shot following
xdotool click 1
wait_for_title "$changed" || fail "no unsaved change after placing a case: '$(xdotool getwindowname "$wid")'"
# The pointer rests on the side panel, so that no hover shows.
xdotool mousemove --window "$wid" $((WIDTH - 100)) $((HEIGHT / 2))
shot placed

xdotool key --clearmodifiers Delete
wait_for_title "$clean" || fail "Delete left the case: the title is '$(xdotool getwindowname "$wid")'"
shot deleted
xdotool key --clearmodifiers ctrl+z
wait_for_title "$changed" || fail "Ctrl+Z did not bring the deleted case back"

# The selection's context menu names Ctrl+G.
xdotool mousemove --window "$wid" $cx $cy
shot before_menu
xdotool click 3
shot_changed context_menu before_menu
# The menu is gone before the next click, which it would otherwise take.
input_handled "the program did not settle after Escape on the menu" xdotool key --clearmodifiers Escape

# The inventory editor: a case added from the library changes the draft;
# Escape asks before dropping it, Escape again keeps editing, Enter saves.
hand_click_handled 375 14
hand_click_handled 420 38
hand_click_handled 1040 282   # the first category of the starter library
hand_click_handled 1100 315   # its first case
xdotool mousemove --window "$wid" 640 780
# Each key waits for what the one before it shows.
shot draft
xdotool key --clearmodifiers Escape
shot_changed discard_question draft
xdotool key --clearmodifiers Escape
shot_changed editor_kept discard_question
xdotool key --clearmodifiers Return
shot_changed inventory_saved editor_kept

# Ctrl+Q asks, as the close button does; Escape answers Cancel. The checks
# wait for the prompt to come and go; a program that ended instead leaves
# the screen changed too, without its window.
running() { kill -0 $pid 2>/dev/null && xdotool getwindowname "$wid" >/dev/null 2>&1; }
xdotool key --clearmodifiers ctrl+q
shot_changed quit_prompt inventory_saved
running || fail "Ctrl+Q ended the program with an unsaved change"
xdotool key --clearmodifiers Escape
shot_changed prompt_cancelled quit_prompt
running || fail "Escape on the prompt ended the program"
[ "$(xdotool getwindowname "$wid")" = "$changed" ] || fail "Escape on the prompt changed the document"

# Ctrl+Q, then Enter chooses Save: the untitled project asks for a name.
target=$work/docs/keys.pack
xdotool key --clearmodifiers ctrl+q
shot_changed prompt_again prompt_cancelled
dialog_after Return 1 "the program ended instead of asking where to save"
[ -n "$dialog" ] || fail "Enter on the prompt showed no save dialog"
cpu_check=0 shot save_dialog
answer_dialog "$target"
wait_for_file "$target" || fail "no $target after the save dialog"
wait_for_end "$pid" "the program did not quit after the save"
[ "$status" = 0 ] || fail "exit status $status"
placed=$(sqlite3 "$target" "SELECT count(*) FROM cases WHERE placed = 1;")
[ "$placed" = 1 ] || fail "the saved project holds $placed placed cases, not 1"
waiting=$(sqlite3 "$target" "SELECT count(*) FROM cases WHERE placed = 0;")
[ "$waiting" = 1 ] || fail "the saved project holds $waiting waiting cases, not the 1 saved with Enter"
echo "desktop keys test passed: Delete, Ctrl+Z, Ctrl+Q with Escape and Enter, saved $target"
