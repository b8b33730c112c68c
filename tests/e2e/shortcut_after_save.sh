#!/usr/bin/env bash
# End to end: a second shortcut right after a save that waits for a field.
# With the program on a busy core, a project saved as a file, a click on
# the truck's floor (the Selected truck pane shows), a single click on the
# pane's Length and "14"; then Ctrl held down through S and a second key, at
# full speed. The save waits for the field to hand 14 over and the second
# shortcut runs after it: the file read back holds the truck 14 m long, and
# - with N, a new document opens (the window's title names it), with no
#   question about unsaved changes, since the project was saved;
# - with Q, the program ends, with status 0.
# Each row starts the program afresh. Screenshots: ROW-truck.png with the
# pane shown, ROW-typed.png with 14 typed, n-after.png after Ctrl+S and N.
#   shortcut_after_save.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
source "$(dirname "$0")/lib/truck_pane.sh"
start_session "$@"
skip_walkthrough
busy=""
trap 'kill "$busy" 2>/dev/null; end_session' EXIT

# Starts the program, saves its project as docs/ROW.pack (in doc), puts it
# on a busy core, selects the truck and types 14 into Length, the field
# still typing; sets before and expected to the truck's sizes as saved and
# with 14 m for its length.
#   typed_into_length ROW
typed_into_length() {
  local row=$1
  doc=$work/docs/$row.pack
  start_with_saved_truck 150
  [ "$length" != "14.000" ] || fail "$row: the truck is 14 m long before anything is typed"
  expected="$width|14.000|$height"
  [ -z "$busy" ] || kill "$busy" 2>/dev/null || true
  share_core_with_busy_loop
  select_truck "$row-truck"
  click_window_handled "$wid" "${length_field[@]}"
  input_handled "$row: the program did not settle after 14" xdotool type --delay 40 14
  shot_until "$row-typed" picture_hash true "$wid"
}

# Ctrl held down through S and KEY, the keys at full speed.
#   chord KEY
chord() { xdotool keydown ctrl key --delay 0 s "$1" keyup ctrl; }

failures=()

typed_into_length n
chord n
output_until '[ "$seen" = "$expected" ]' truck_sizes
saved=$seen
wait_for_title "Untitled — Haulvane" 150 || true
now=$(xdotool getwindowname "$wid")
shot_until n-after picture_hash true "$wid"
[ "$saved" = "$expected" ] ||
  failures+=("Ctrl held through S and N: the file holds width|length|height $saved, expected $expected (before: $before)")
[ "$now" = "Untitled — Haulvane" ] ||
  failures+=("Ctrl held through S and N: no new document opened; the title is '$now' (n-after.png)")
stop_program

typed_into_length q
chord q
# Until the file holds 14 or the program has ended (a process the script
# has not waited for stays a zombie); what the file holds then is read once
# more after the end.
running() { local state; state=$(ps -o stat= -p "$pid") && [ "${state:0:1}" != Z ]; }
output_until '[ "$seen" = "$expected" ] || ! running' truck_sizes
wait_for_end "$pid" "Ctrl held through S and Q: the program did not end (the file holds width|length|height $seen)"
saved=$(truck_sizes)
[ "$saved" = "$expected" ] ||
  failures+=("Ctrl held through S and Q: the file holds width|length|height $saved, expected $expected (before: $before)")
[ "$status" = 0 ] || failures+=("Ctrl held through S and Q: the program ended with status $status")

if [ "${#failures[@]}" -gt 0 ]; then
  fail "$(printf '%s\n' "${failures[@]}")"
fi
echo "shortcut after save test passed: Ctrl held through S and N saved $expected and opened a new document; through S and Q saved it and ended"
