#!/usr/bin/env bash
# How soon the real window goes idle after a .pack file has opened: the
# program under Xvfb with Mesa's software renderer opens the file through
# File > Open and is then left alone while the camera eases into the
# framing of the whole pack. Frames are counted by a small preloaded wrapper
# around the buffer swap, which notes each swap's time.
#   open_idle.sh <haulvane binary> <file.pack> [scratch folder] [seconds to watch]
# Prints the number of frames drawn from the first frame that shows the
# opened file on, the time from that first frame to the last one, the
# frames' lengths in ms, and how many frames came in the last two seconds of
# the watch (0 once the window is idle).
set -euo pipefail
bin=$(realpath "$1")
pack=$(realpath "$2")
work=${3:-$(mktemp -d)}
seconds=${4:-12}
source "$(dirname "$0")/../tests/e2e/lib/session.sh"
source "$(dirname "$0")/swap_counter.sh"
start_session "$@"
skip_walkthrough

start_swap_counter "$pack"
launch_counted
# The pointer rests over the side panel, away from the 3D view, and stays.
xdotool mousemove --window "$wid" 1200 600
sleep 0.5
open_project "$pack" "$(basename "$pack") — Haulvane" || fail "the file did not open"
titled=$(titled_at)
[ "$titled" -gt 0 ] || fail "the swap counter saw no title naming the file"
sleep "$seconds"
total=$(swaps)
# The title changes in the pass that reads the file, whose frame still
# shows what was there before; the next frame shows the opened file.
[ "$total" -gt "$titled" ] || fail "no frame showed the opened file (swaps: $total, title changed in swap $titled)"
first=$(swap_time "$titled")
last=$(swap_time $((total - 1)))
watch_end=$(date +%s.%N)
lengths=""
for i in $(seq $((titled + 1)) $((total - 1))); do
  lengths+="$(awk -v a="$(swap_time $((i - 1)))" -v b="$(swap_time "$i")" 'BEGIN { printf "%.0f", (b - a) * 1000 }') "
done
late=0
for i in $(seq "$titled" $((total - 1))); do
  awk -v t="$(swap_time "$i")" -v e="$watch_end" 'BEGIN { exit !(t > e - 2) }' && late=$((late + 1))
done
echo "frames_from_first $((total - titled)) first_to_last_s $(awk -v a="$first" -v b="$last" 'BEGIN { printf "%.2f", b - a }') frame_ms ${lengths:-none} frames_in_last_2s $late"
