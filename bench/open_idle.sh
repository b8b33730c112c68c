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
work=${E2E_WORK:-${3:-$(mktemp -d)}}
seconds=${4:-12}
source "$(dirname "$0")/../tests/e2e/lib/session.sh"
start_session "$@"
skip_walkthrough

# The count, the count when the window's title first named the opened file,
# then each swap's time.
cat >"$work/swaps.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#define KEPT 8192
struct shared {
    unsigned long long count, titled;
    double at[KEPT];
};
static struct shared* s;
static void attach(void) {
    if (s) return;
    int fd = open(getenv("SWAP_COUNT_FILE"), O_RDWR);
    if (fd < 0) return;
    s = mmap(0, sizeof *s, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (s == MAP_FAILED) s = 0;
}
void SDL_GL_SwapWindow(void* window) {
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    real(window);
    attach();
    if (!s) return;
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    if (s->count < KEPT) s->at[s->count] = t.tv_sec + t.tv_nsec * 1e-9;
    ++s->count;
}
void SDL_SetWindowTitle(void* window, const char* title) {
    static void (*real)(void*, const char*);
    if (!real) real = (void (*)(void*, const char*))dlsym(RTLD_NEXT, "SDL_SetWindowTitle");
    attach();
    const char* mark = getenv("SWAP_TITLE_MARK");
    if (s && !s->titled && mark && *mark && strstr(title, mark)) s->titled = s->count + 1;
    real(window, title);
}
EOF
cc -O2 -shared -fPIC -o "$work/swaps.so" "$work/swaps.c" -ldl
head -c $((16 + 8 * 8192)) /dev/zero >"$work/swaps"
export SWAP_COUNT_FILE=$work/swaps SWAP_TITLE_MARK=$(basename "$pack")
swaps() { od -An -t u8 -N 8 "$work/swaps" | tr -d ' '; }
titled_at() { od -An -t u8 -j 8 -N 8 "$work/swaps" | tr -d ' '; }
swap_time() { od -An -t f8 -j $((16 + 8 * $1)) -N 8 "$work/swaps" | tr -d ' '; }  # of swap N, from 0

LD_PRELOAD=$work/swaps.so launch
wait_for_window
sleep 1
activate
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
