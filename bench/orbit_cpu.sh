#!/usr/bin/env bash
# The main thread's CPU per frame while the 3D view is orbited in the real
# window: the program under Xvfb with Mesa's software renderer opens a
# .pack file through File > Open, then a Shift + middle drag turns the view
# for a few seconds. The main thread's user + system time comes from
# /proc/<pid>/task/<pid>/stat, so the software renderer's own threads are
# left out; frames are counted by a small preloaded wrapper around the
# buffer swap.
#   orbit_cpu.sh <haulvane binary> <file.pack> [scratch folder] [seconds]
# Prints the time from the open dialog's Return to the first frame drawn
# after the file opened (and the main thread's CPU in it), then the drag's
# frames, main-thread CPU ms, ms per frame and other threads' ms. With
# GLTHREAD=1 Mesa's GL thread is asked for.
set -euo pipefail
bin=$(realpath "$1")
pack=$(realpath "$2")
work=${E2E_WORK:-${3:-$(mktemp -d)}}
seconds=${4:-4}
source "$(dirname "$0")/../tests/e2e/lib/session.sh"
start_session "$@"
trap 'xdotool keyup shift mouseup 2 2>/dev/null || true; end_session' EXIT
[ -n "${GLTHREAD:-}" ] && export mesa_glthread=true
skip_walkthrough

# Counts buffer swaps into an 8-byte shared file.
cat >"$work/swaps.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>
static unsigned long long* count;
void SDL_GL_SwapWindow(void* window) {
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (!count) {
        int fd = open(getenv("SWAP_COUNT_FILE"), O_RDWR);
        if (fd >= 0) {
            count = mmap(0, 8, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            close(fd);
            if (count == MAP_FAILED) count = 0;
        }
    }
    if (count) ++*count;
    real(window);
}
EOF
cc -O2 -shared -fPIC -o "$work/swaps.so" "$work/swaps.c" -ldl
head -c 8 /dev/zero >"$work/swaps"
export SWAP_COUNT_FILE=$work/swaps
swaps() { od -An -t u8 "$work/swaps" | tr -d ' '; }

LD_PRELOAD=$work/swaps.so launch
wait_for_window
sleep 1
activate

type_into_open_dialog "$pack"
ticks() { awk '{print $14 + $15}' "/proc/$pid/task/$pid/stat"; }
all_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)

rss_mb() { awk '/^VmRSS/ { printf "%d", $2 / 1024 }' "/proc/$pid/status"; }
rss_before=$(rss_mb)
open_ticks=$(ticks)
open_start=$(date +%s.%N)
xdotool key --clearmodifiers Return

name=$(basename "$pack")
wait_for_title "$name — Haulvane" 3000 0.01 || fail "the file did not open"
# The first frame drawn after the title changed shows the opened file.
titled=$(swaps)
for _ in $(seq 1 3000); do
  [ "$(swaps)" -gt "$titled" ] && break
  sleep 0.005
done
open_s=$(awk -v a="$open_start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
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
xdotool mousemove --window "$wid" 500 450
sleep 0.3
xdotool keydown shift
xdotool mousedown 2
sleep 0.2
t0=$(ticks); a0=$(all_ticks); s0=$(swaps)
steps=$((seconds * 50))
for i in $(seq 1 $steps); do
  if [ $(((i / 50) % 2)) = 0 ]; then xdotool mousemove_relative -- 4 1; else xdotool mousemove_relative -- -4 -1; fi
  sleep 0.02
done
t1=$(ticks); a1=$(all_ticks); s1=$(swaps)
xdotool mouseup 2
xdotool keyup shift
import -window root "$work/orbit.png"

frames=$((s1 - s0))
main_ms=$(((t1 - t0) * 1000 / hz))
other_ms=$(((a1 - a0 - (t1 - t0)) * 1000 / hz))
[ "$frames" -gt 0 ] || fail "no frame was drawn during the drag"
per=$(awk -v m="$main_ms" -v f="$frames" 'BEGIN { printf "%.1f", m / f }')
echo "open_to_first_frame_s $open_s open_main_thread_cpu_ms $open_cpu_ms resident_MB_before $rss_before after_open $rss_open"
echo "frames $frames main_thread_ms $main_ms ms_per_frame $per other_threads_ms $other_ms resident_MB_end $(rss_mb)"
