#!/usr/bin/env bash
# End to end: with the program on a busy core, a click on the Selected truck
# pane's Length and a number typed straight after it, in one go at full
# speed, then Enter and Ctrl+S: the file read back holds the truck as long as
# typed, for 11, 12, 13, 14 and 1.5 in turn. The window manager holds each
# click until it has focused and raised the window, and the digits typed
# meanwhile reach the window before the click: they have to wait for it.
# Screenshots: truck.png with the pane shown, and typed-N.png for a number
# that did not arrive whole.
#   click_then_digits.sh <haulvane binary> <scratch folder>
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

share_core_with_busy_loop
trap 'kill "$busy" 2>/dev/null; end_session' EXIT

select_truck truck
approach_window "$wid" "${length_field[@]}"
for number in 11 12 13 14 1.5; do
  expected="$width|$(printf %.3f "$number")|$height"
  input_handled "the program did not settle after a click on Length and $number" \
    xdotool mousedown 1 mouseup 1 type --delay 0 "$number"
  input_handled "the program did not settle after Enter" xdotool key Return
  save_project "$title"
  output_until '[ "$seen" = "$expected" ]' truck_sizes
  saved=$seen
  if [ "$saved" != "$expected" ]; then
    shot "typed-$number"
    fail "a click on Length and $number typed at once saved width|length|height $saved, expected $expected"
  fi
done
echo "click then digits test passed: 11, 12, 13, 14 and 1.5 each typed at once after a click reached Length"
