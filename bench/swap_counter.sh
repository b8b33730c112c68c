# Shared by the benchmark scripts that run the real window: a small preloaded
# wrapper around the buffer swap counts the frames into a shared file (the
# count, the count when the window's title first named the opened file, then
# each swap's time). A script sources this after session.sh and calls
# start_swap_counter PACK inside the session, then launch_counted.

# Builds the wrapper in the scratch folder and empties the shared file; the
# title mark is PACK's file name.
start_swap_counter() {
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
  export SWAP_COUNT_FILE=$work/swaps SWAP_TITLE_MARK=$(basename "$1")
}

swaps() { od -An -t u8 -N 8 "$work/swaps" | tr -d ' '; }
titled_at() { od -An -t u8 -j 8 -N 8 "$work/swaps" | tr -d ' '; }
swap_time() { od -An -t f8 -j $((16 + 8 * $1)) -N 8 "$work/swaps" | tr -d ' '; }  # of swap N, from 0

# Starts the program with the wrapper and gives its window the keyboard.
launch_counted() {
  LD_PRELOAD=$work/swaps.so launch
  wait_for_window
  sleep 1
  activate
}
