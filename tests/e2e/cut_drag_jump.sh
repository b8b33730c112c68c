#!/usr/bin/env bash
# End to end: with the program on a busy core, a drag in the 3D view is cut
# by another window taking the keyboard, the button is let go over that
# window, and the program gets the keyboard back first (as Alt+Tab gives
# it), the pointer still over the other window. Then the pointer jumps onto
# the Selected truck pane's Length in one motion, and a click, "13.5",
# Return and Ctrl+S come at once: the file read back holds the truck as long
# as typed, for 13.5, 12.5 and 11.5 in turn. SDL never heard of the release, drops the next press as one of a
# button it holds, and makes the release of the click at the place it last
# had the pointer, outside the window: the press is put back and both go at
# the places X gives them.
# Screenshots: truck.png with the pane shown, jumped.png when the length
# did not arrive.
#   cut_drag_jump.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
source "$(dirname "$0")/lib/truck_pane.sh"
start_session "$@"
skip_walkthrough
doc=$work/docs/truck.pack
title="truck.pack — Haulvane"

start_with_saved_truck

# The other window, below the program's on the screen.
show_other_window +900+840
activate

share_core_with_busy_loop
trap 'kill "$busy" 2>/dev/null; end_session' EXIT

select_truck truck
for number in 13.5 12.5 11.5; do
  expected="$width|$(printf %.3f "$number")|$height"
  # A drag in the view, away from the truck.
  approach_window "$wid" 120 160
  xdotool mousedown 1
  for step in 1 2 3 4; do
    xdotool mousemove --window "$wid" $((120 + 10 * step)) $((160 + 10 * step))
    sleep 0.05
  done
  # The other window takes the keyboard while the button is held, and the
  # button is let go over it.
  activate "$other_wid"
  eval "$(xdotool getwindowgeometry --shell "$other_wid")"
  xdotool mousemove $((X + 20)) $((Y + 10))
  sleep 0.2
  xdotool mouseup 1
  sleep 0.2
  # The keyboard comes back first, the pointer still over the other window.
  activate
  sleep 0.3
  input_handled "the program did not settle after the jump onto Length, the click and $number" \
    xdotool mousemove --window "$wid" "${length_field[@]}" click 1 type --delay 0 "$number"
  input_handled "the program did not settle after Return" xdotool key Return
  save_project "$title"
  output_until '[ "$seen" = "$expected" ]' truck_sizes
  saved=$seen
  if [ "$saved" != "$expected" ]; then
    shot jumped
    fail "after a drag cut by another window, a jump onto Length, a click and $number typed at once saved width|length|height $saved, expected $expected"
  fi
done
echo "cut drag test passed: 13.5, 12.5 and 11.5 each reached Length after a drag cut by another window and a jump"
