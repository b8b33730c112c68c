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
work=${3:-$(mktemp -d)}
seconds=${4:-4}

if [ "${5:-}" != "--inside" ]; then
  rm -rf "$work"
  mkdir -p "$work/home"
  exec xvfb-run -a -s "-screen 0 1280x900x24" bash "$0" "$bin" "$pack" "$work" "$seconds" --inside
fi

fail() { echo "FAIL: $*" >&2; [ -f "$work/err.log" ] && sed 's/^/  program: /' "$work/err.log" >&2; exit 1; }

export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
export LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory
[ -n "${GLTHREAD:-}" ] && export mesa_glthread=true
mkdir -p "$XDG_CONFIG_HOME/Haulvane"
printf 'offered\n' >"$XDG_CONFIG_HOME/Haulvane/tutorial-v1"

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

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'xdotool keyup shift mouseup 2 2>/dev/null || true; kill $wm 2>/dev/null || true; [ -n "${pid:-}" ] && kill $pid 2>/dev/null || true' EXIT
sleep 0.5

LD_PRELOAD=$work/swaps.so "$bin" >"$work/out.log" 2>"$work/err.log" &
pid=$!

wid=""
for _ in $(seq 1 100); do
  wid=$(xdotool search --classname "^haulvane$" 2>/dev/null | head -n 1 || true)
  [ -n "$wid" ] && break
  kill -0 $pid 2>/dev/null || fail "the program ended before its window appeared"
  sleep 0.2
done
[ -n "$wid" ] || fail "no main window"
sleep 1
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
sleep 0.3

dialog=""
for attempt in 1 2 3; do
  xdotool key --clearmodifiers ctrl+o
  for _ in $(seq 1 40); do
    active=$(xdotool getactivewindow 2>/dev/null || true)
    if [ -n "$active" ] && [ "$active" != "$wid" ]; then dialog=$active; break 2; fi
    sleep 0.25
  done
  xdotool windowactivate --sync "$wid" 2>/dev/null || true
done
[ -n "$dialog" ] || fail "no open dialog after Ctrl+O"
sleep 0.5
xdotool key --clearmodifiers ctrl+l
xdotool type --delay 20 "$pack"
sleep 0.3
ticks() { awk '{print $14 + $15}' "/proc/$pid/task/$pid/stat"; }
all_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)

rss_mb() { awk '/^VmRSS/ { printf "%d", $2 / 1024 }' "/proc/$pid/status"; }
rss_before=$(rss_mb)
open_ticks=$(ticks)
open_start=$(date +%s.%N)
xdotool key --clearmodifiers Return

name=$(basename "$pack")
opened=""
for _ in $(seq 1 3000); do
  [ "$(xdotool getwindowname "$wid")" = "$name — Haulvane" ] && { opened=1; break; }
  sleep 0.01
done
[ -n "$opened" ] || fail "the file did not open"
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
