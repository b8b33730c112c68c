#!/usr/bin/env bash
# End to end: with the program on a busy core, Length is clicked and "2"
# typed; then a press on the window's title bar is held for 10 seconds with
# no motion (the window manager holds it), and "1", Return and Ctrl+S are
# typed half a second into it. Keys typed after a press wait until the
# window has had the press, so that they go where the click sends them; a
# press the window never gets (the window manager's, another window's) must
# not hold them longer than the limit (half a second), measured by the clock
# whatever comes next: the file holds the truck 21 m long within 4 seconds
# of the press (the save on a busy core takes its time), long before the
# button is let go. The press neither ends the entry nor drops a key.
# Screenshots: truck.png with the pane shown, held.png when the keys did
# not arrive during the press.
#   held_title_press.sh <haulvane binary> <scratch folder>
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
trap 'xdotool mouseup 1 2>/dev/null; kill "$busy" 2>/dev/null; end_session' EXIT

select_truck truck
expected="$width|21.000|$height"
click_window_handled "$wid" "${length_field[@]}"
input_handled "the program did not settle after 2 typed into Length" xdotool type --delay 0 2
# The title bar, above the window's top edge.
abs_x=$(xwininfo -id "$wid" | sed -n 's/.*Absolute upper-left X: *//p')
abs_y=$(xwininfo -id "$wid" | sed -n 's/.*Absolute upper-left Y: *//p')
xdotool mousemove $((abs_x + 400)) $((abs_y - 10))
sleep 0.5
start_ms=$(date +%s%3N)
xdotool mousedown 1
sleep 0.5
xdotool type --delay 0 1
xdotool key Return
xdotool key ctrl+s
saved=""
while [ $(($(date +%s%3N) - start_ms)) -lt 9500 ]; do
  saved=$(truck_sizes 2>/dev/null || true)
  [ "$saved" = "$expected" ] && break
  sleep 0.1
done
arrived_ms=$(($(date +%s%3N) - start_ms))
held=$(xdotool getmouselocation --shell | sed -n 's/^Y=//p')
if [ "$saved" != "$expected" ]; then
  shot held
  fail "with a press held on the title bar, 1, Return and Ctrl+S typed 0.5 s into it left width|length|height $saved after $arrived_ms ms, expected $expected before the release"
fi
# The keys wait half a second behind the press; on a busy core the save
# takes a while after that.
[ "$arrived_ms" -le 4000 ] || fail "with a press held on the title bar, the keys typed 0.5 s into it were saved only $arrived_ms ms after the press"
sleep_left=$((10000 - arrived_ms))
[ "$sleep_left" -gt 0 ] && sleep "$(printf '%d.%03d' $((sleep_left / 1000)) $((sleep_left % 1000)))"
xdotool mouseup 1
trap 'kill "$busy" 2>/dev/null; end_session' EXIT
echo "held title press test passed: the keys typed 0.5 s into a 10 s press on the title bar were saved $arrived_ms ms after the press (pointer at y $held)"
