#!/usr/bin/env bash
# End to end: with the program on a busy core, a project saved as a file, a
# click on the truck's floor (the Selected truck pane shows), a single click
# on the pane's Length, then "14" and Ctrl+S typed in one go: the file read
# back holds the truck 14 m long and its width and height as they were. The
# save comes while the field is still typing, so the typed number has to
# reach the document before the save runs. Screenshots: truck.png with the
# pane shown, typed.png after the save.
#   truck_size_save.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
source "$(dirname "$0")/lib/truck_pane.sh"
start_session "$@"
skip_walkthrough
doc=$work/docs/truck.pack

start_with_saved_truck
[ "$length" != "14.000" ] || fail "the truck is 14 m long before anything is typed"
expected="$width|14.000|$height"

share_core_with_busy_loop
trap 'kill "$busy" 2>/dev/null; end_session' EXIT

select_truck truck

click_window_handled "$wid" "${length_field[@]}"
# One command, so that the keys go out at full speed and Ctrl+S finds the
# field still typing.
input_handled "the program did not settle after 14 and Ctrl+S" xdotool key --delay 0 1 4 ctrl+s
output_until '[ "$seen" = "$expected" ]' truck_sizes
saved=$seen
shot_until typed picture_hash true "$wid"
[ "$saved" = "$expected" ] ||
  fail "after a click on Length, 14 and Ctrl+S the file holds width|length|height $saved, expected $expected (before: $before)"
echo "truck size test passed: Ctrl+S while typing saved the truck as $saved (width|length|height in m)"
