#!/usr/bin/env bash
# End to end: M on the lower case of a stack of two, the pointer taken away
# over bare floor: the placement is refused (the preview turns to its
# blocked colour and a click leaves the move running), the status line says
# which case would be left without support, and after Escape the saved file
# holds the stack as it stood. Screenshots in the scratch folder:
# loaded.png, refused.png while the move runs, status.png (the status line
# after the refused click), cancelled.png.
#   stack_support.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
skip_walkthrough

doc=$work/docs/stack.pack
write_pack "$doc" <<'SQL'
INSERT INTO trucks VALUES(0,'Truck 1',0.0,0.0,0.0,0,2.472,13.58,2.936,'legacy-0');
INSERT INTO cases VALUES(0,1,NULL,'Lower','Audio',0.6,0.6,0.6,0,0,0,'blue',0.0,0.0,0.0,0.0,0.0,0.0,1.0,0,0);
INSERT INTO cases VALUES(1,1,NULL,'Upper','Audio',0.6,0.6,0.6,0,0,0,'orange',0.0,0.0,0.6,0.0,0.0,0.0,1.0,0,0);
SQL

start_program
blue='#667A94'     # the lower case's face turned from the light
orange='#E17D28'   # the upper case's
blocked='#FF5050'  # the preview of a placement that may not be placed
open_project_or_fail "$doc" "stack.pack — Haulvane"
wait_for_pixels loaded "$blue" 100 "the lower case is not on screen"
read -r lx ly <<<"$(printf '%.0f %.0f' "$at_x" "$at_y")"
read -r _ _ before <<<"$(pixels_of "$work/loaded.png" "$blocked")"

# Select the lower case, M, and take it away over the bare floor.
# M waits for the selection's handles, the pointer for the move to show.
click_screen "$lx" "$ly"
wait_for_pixels selected "#F55050" 50 "no X handle after selecting the lower case"
input_handled "the program did not settle after M" xdotool key --clearmodifiers m
for i in $(seq 1 10); do
  xdotool mousemove --sync "$lx" $((ly + 12 * i))
  sleep 0.05
done
wait_for_pixels refused "$blocked" $((before + 100)) "the move away from under the upper case is not shown blocked"

# The click is refused: the move goes on, still shown blocked.
xdotool click 1
wait_for_pixels still "$blocked" $((before + 100)) "the click placed the lower case away from under the upper one"
eval "$(xdotool getwindowgeometry --shell "$wid")"
shot_until status picture_hash true "$wid"
convert "$work/status.png" -crop "${WIDTH}x40+0+$((HEIGHT - 40))" +repage "$work/status.png"

xdotool key --clearmodifiers Escape
save_project "stack.pack — Haulvane"
shot cancelled
rows=$(sqlite3 "$doc" "SELECT group_concat(printf('%s %.4f %.4f %.4f', preset_name, x, y, z), ' | ') FROM cases;")
[ "$rows" = "Lower 0.0000 0.0000 0.0000 | Upper 0.0000 0.0000 0.6000" ] || fail "the saved file holds $rows"

close_window
[ "$status" = 0 ] || fail "exit status $status"
echo "stack support test passed: $rows"
