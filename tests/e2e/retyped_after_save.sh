#!/usr/bin/env bash
# End to end: a new entry of the same field right after a save. With the
# program on a busy core and a 5,000-case project open, a click on the
# truck's floor (the Selected truck pane shows), a single click on the
# pane's Length, a number and Ctrl+S typed in one go; then, without waiting
# for the save, a single click on Length again and a second number; then a
# click on Width and Ctrl+S. The file read back holds the first number after
# the first save and the second after the second: the second entry is a new
# one, taken when it ends like any other. Twice: the click and the second
# number in the same burst as the first number and Ctrl+S, and at a hand's
# pace after them. Screenshots: truck.png with the pane shown, then for
# each row ROW-typed.png with the second number typed and ROW-saved.png
# after the second save.
#   retyped_after_save.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
source "$(dirname "$0")/lib/truck_pane.sh"
start_session "$@"
skip_walkthrough
doc=$work/docs/truck.pack
title="truck.pack — Haulvane"

# The default truck with 5,000 small cases stacked at its far end, clear of
# the middle of its floor: the save takes a while, and each frame draws
# them all.
write_pack "$doc" <<'SQL'
INSERT INTO trucks VALUES(0,'Truck 1',0.0,0.0,0.0,0,2.472,13.58,2.936,'legacy-0');
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4999)
INSERT INTO cases SELECT i,1,NULL,'Crate','Audio',0.15,0.15,0.15,0,0,0,'blue',
  -1.125 + (i % 16) * 0.15, 4.075 + (i / 16 % 18) * 0.15, (i / 288) * 0.15, 0.0,0.0,0.0,1.0,0,0 FROM n;
SQL

start_in_view
open_project_or_fail "$doc" "$title"
read_saved_truck
[ "$length" = "13.580" ] || fail "the truck is $length m long before anything is typed"

share_core_with_busy_loop
trap 'kill "$busy" 2>/dev/null; end_session' EXIT
select_truck truck

# How the second entry follows the first number and Ctrl+S (which the
# first xdotool command types at full speed, so that Ctrl+S finds the field
# still typing; its digits go out as one key each). The pointer rests on
# Length from the click before.
#   burst FIRST SECOND: the click and the second number in the same command
#   hand FIRST SECOND: the pointer's way back to Length, the click, then the
#     digits 40 ms apart
burst() {
  # shellcheck disable=SC2046
  xdotool key --delay 0 $(fold -w1 <<<"$1") ctrl+s click 1 type --delay 0 "$2"
}
hand() {
  # shellcheck disable=SC2046
  xdotool key --delay 0 $(fold -w1 <<<"$1") ctrl+s
  click_window "$wid" "${length_field[@]}"
  xdotool type --delay 40 "$2"
}

# row | first number | second number
rows=(
  'burst|14|17'
  'hand|15|16'
)
failures=()
for row in "${rows[@]}"; do
  IFS='|' read -r how first second <<<"$row"
  after_first="$width|$first.000|$height"
  expected="$width|$second.000|$height"
  click_window_handled "$wid" "${length_field[@]}"
  input_handled "$how: the program did not settle after $first, Ctrl+S, a click on Length and $second" \
    "$how" "$first" "$second"
  shot_until "$how-typed" picture_hash true "$wid"
  output_until '[ "$seen" = "$after_first" ]' truck_sizes
  if [ "$seen" != "$after_first" ]; then
    failures+=("$how: after $first and Ctrl+S the file holds width|length|height $seen, expected $after_first")
    continue
  fi
  click_window_handled "$wid" "${width_field[@]}"
  input_handled "$how: the program did not settle after Ctrl+S" xdotool key ctrl+s
  output_until '[ "$seen" = "$expected" ]' truck_sizes
  saved=$seen
  shot_until "$how-saved" picture_hash true "$wid"
  [ "$saved" = "$expected" ] ||
    failures+=("$how: after $first, Ctrl+S, a click on Length, $second, a click on Width and Ctrl+S the file holds width|length|height $saved, expected $expected")
done
if [ "${#failures[@]}" -gt 0 ]; then
  fail "$(printf '%s\n' "${failures[@]}")"
fi
echo "retyped after save test passed: ${#rows[@]} of ${#rows[@]} second entries after a save were saved (last: $saved, width|length|height in m)"
