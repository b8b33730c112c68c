#!/usr/bin/env bash
# The main thread's CPU per frame while the 3D view is orbited in the real
# window: the program under Xvfb with Mesa's software renderer opens a
# .pack file through File > Open, then a Shift + middle drag turns the view
# for a few seconds. The main thread's user + system time comes from
# /proc/<pid>/task/<pid>/stat, so the software renderer's own threads are
# left out; frames are counted by a small preloaded wrapper around the
# buffer swap.
#   orbit_cpu.sh <haulvane binary> <file.pack | number of cases> [scratch folder] [seconds]
# Given a number of cases instead of a file (5000, 20000), the script writes
# that scene first with the app frame benchmark built next to the binary.
# PLACE=1 in the environment times placing a case instead of the drag: N
# over the view, then the pointer moves to and fro, and the frames a second
# are printed.
# Prints the time from the moment the open dialog has closed (the program
# has the file's name) to the first frame drawn after the file opened, the
# main thread's CPU in it, and the time from the dialog's Return key (which
# adds the chooser's own work); then the drag's frames, main-thread CPU ms,
# ms per frame, the other threads' ms (almost all Mesa's: its command thread
# "haulvane:gl0" and the rasteriser threads "llvmpipe-N") and the wall time
# per frame, and the median, 90th-percentile and slowest interval between
# the drag's frames. One case is selected before the drag. GLTHREAD=0 turns Mesa's
# command thread off, as the program would otherwise ask for it.
set -euo pipefail
bin=$(realpath "$1")
work=${3:-$(mktemp -d)}
pack=$(realpath -m "$2")
seconds=${4:-4}
source "$(dirname "$0")/../tests/e2e/lib/session.sh"
source "$(dirname "$0")/swap_counter.sh"
start_session "$@"
# Inside the session, whose start empties the scratch folder.
if [[ "$2" =~ ^[0-9]+$ ]]; then
  pack=$work/cases-$2.pack
  [ -x "$(dirname "$bin")/bench_app_frame_bench" ] ||
    fail "no bench_app_frame_bench beside $bin: build the benchmarks first (make bench)"
  "$(dirname "$bin")/bench_app_frame_bench" --write-pack="$pack" --cases="$2"
fi
trap 'xdotool keyup shift mouseup 2 2>/dev/null || true; end_session' EXIT
[ "${GLTHREAD:-}" = 0 ] && export mesa_glthread=false
skip_walkthrough

start_swap_counter "$pack"
launch_counted

type_into_open_dialog "$pack"
ticks() { awk '{print $14 + $15}' "/proc/$pid/task/$pid/stat"; }
all_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)

rss_mb() { awk '/^VmRSS/ { printf "%d", $2 / 1024 }' "/proc/$pid/status"; }
rss_before=$(rss_mb)
open_ticks=$(ticks)
return_at=$(date +%s.%N)
xdotool key --clearmodifiers Return
# The chooser answers after its own checks; the program has the name once
# its window is gone.
for _ in $(seq 1 2000); do
  xwininfo -id "$dialog" 2>/dev/null | grep -q "IsViewable" || break
  sleep 0.002
done
open_start=$(date +%s.%N)
open_ticks=$(ticks)

name=$(basename "$pack")
wait_for_title "$name — Haulvane" 3000 0.01 || fail "the file did not open"
# The title changes in the pass that reads the file, whose frame still
# shows what was there before; the next frame shows the opened file.
titled=$(titled_at)
[ "$titled" -gt 0 ] || fail "the swap counter saw no title naming $name"
for _ in $(seq 1 3000); do
  [ "$(swaps)" -gt "$titled" ] && break
  sleep 0.005
done
first_at=$(swap_time "$titled")
open_s=$(awk -v a="$open_start" -v b="$first_at" 'BEGIN { printf "%.2f", b - a }')
return_s=$(awk -v a="$return_at" -v b="$first_at" 'BEGIN { printf "%.2f", b - a }')
open_cpu_ms=$((($(ticks) - open_ticks) * 1000 / hz))
rss_open=$(rss_mb)

# Wait until the window has gone idle (no more swaps).
last=-1
for _ in $(seq 1 300); do
  now=$(swaps)
  [ "$now" = "$last" ] && break
  last=$now
  sleep 0.5
done

xdotool windowactivate --sync "$wid" 2>/dev/null || true
# Select a case of the eighth truck, then wait for the view to settle again.
xdotool mousemove --window "$wid" 470 440
sleep 0.5
xdotool click 1
sleep 1.5
xdotool mousemove --window "$wid" 500 450
sleep 0.3
if [ "${PLACE:-}" = 1 ]; then
  xdotool key --clearmodifiers n
  sleep 1
  t0=$(ticks); s0=$(swaps); w0=$(date +%s.%N)
  steps=$((seconds * 50))
  for i in $(seq 1 $steps); do
    if [ $(((i / 25) % 2)) = 0 ]; then xdotool mousemove_relative -- 3 1; else xdotool mousemove_relative -- -3 -1; fi
    sleep 0.02
  done
  t1=$(ticks); s1=$(swaps); w1=$(date +%s.%N)
  import -window root "$work/place.png"
  xdotool key Escape
  frames=$((s1 - s0))
  [ "$frames" -gt 0 ] || fail "no frame was drawn while placing"
  awk -v f="$frames" -v a="$w0" -v b="$w1" -v m="$(((t1 - t0) * 1000 / hz))" \
    'BEGIN { printf "placing frames %d frames_per_second %.1f main_thread_ms_per_frame %.1f\n", f, f / (b - a), m / f }'
  exit 0
fi
xdotool keydown shift
xdotool mousedown 2
sleep 0.2
t0=$(ticks); a0=$(all_ticks); s0=$(swaps); w0=$(date +%s.%N)
steps=$((seconds * 50))
for i in $(seq 1 $steps); do
  if [ $(((i / 50) % 2)) = 0 ]; then xdotool mousemove_relative -- 4 1; else xdotool mousemove_relative -- -4 -1; fi
  sleep 0.02
done
t1=$(ticks); a1=$(all_ticks); s1=$(swaps); w1=$(date +%s.%N)
xdotool mouseup 2
xdotool keyup shift
import -window root "$work/orbit.png"

frames=$((s1 - s0))
main_ms=$(((t1 - t0) * 1000 / hz))
other_ms=$(((a1 - a0 - (t1 - t0)) * 1000 / hz))
[ "$frames" -gt 0 ] || fail "no frame was drawn during the drag"
per=$(awk -v m="$main_ms" -v f="$frames" 'BEGIN { printf "%.1f", m / f }')
wall=$(awk -v a="$w0" -v b="$w1" -v f="$frames" 'BEGIN { printf "%.0f", (b - a) * 1000 / f }')
echo "open_to_first_frame_s $open_s open_main_thread_cpu_ms $open_cpu_ms from_return_key_s $return_s resident_MB_before $rss_before after_open $rss_open"
# The spread of the frame intervals: a mean hides the single slow frames
# that a user feels as a stutter. Swap times are kept for the first 8192.
intervals=$(od -An -v -t f8 -j $((16 + 8 * s0)) -N $((8 * ((s1 < 8192 ? s1 : 8192) - s0))) "$work/swaps" |
  tr -s ' ' '\n' | awk 'NF { if (seen) printf "%.3f\n", ($1 - last) * 1000; last = $1; seen = 1 }' | sort -n)
spread=$(awk '{ v[NR] = $1 } END {
  if (NR == 0) { print "median_interval_ms - p90_interval_ms - slowest_interval_ms -"; exit }
  m = v[int((NR + 1) / 2)]; p = v[int(NR * 0.9 + 0.999)]
  printf "median_interval_ms %.1f p90_interval_ms %.1f slowest_interval_ms %.1f p90_over_median %.2f", m, p, v[NR], p / m
}' < <(printf '%s' "$intervals"))
echo "frames $frames main_thread_ms $main_ms ms_per_frame $per other_threads_ms $other_ms wall_ms_per_frame $wall resident_MB_end $(rss_mb)"
echo "$spread"
