#!/usr/bin/env bash
# End to end: the real program in a real window under Xvfb with Mesa's
# software OpenGL. Checks the title and size of the main window, that it
# draws something, and that a window-manager close request ends the program
# with status 0 without writing any preference file.
#   window.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$1
work=$2

if [ "${3:-}" != "--inside" ]; then
  rm -rf "$work"
  mkdir -p "$work/home"
  exec xvfb-run -a -s "-screen 0 1280x900x24" bash "$0" "$bin" "$work" --inside
fi

fail() { echo "FAIL: $*" >&2; [ -f "$work/err.log" ] && sed 's/^/  program: /' "$work/err.log" >&2; exit 1; }

export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
export LIBGL_ALWAYS_SOFTWARE=1
# The GL driver and the X libraries keep allocations until exit; only the
# headless suites check for leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true; [ -n "${pid:-}" ] && kill $pid 2>/dev/null || true' EXIT
sleep 0.5

"$bin" >"$work/out.log" 2>"$work/err.log" &
pid=$!

title="Untitled — Haulvane"
wid=""
for _ in $(seq 1 100); do
  wid=$(xdotool search --classname "^haulvane$" 2>/dev/null | head -n 1 || true)
  [ -n "$wid" ] && break
  kill -0 $pid 2>/dev/null || fail "the program ended before its window appeared"
  sleep 0.2
done
[ -n "$wid" ] || fail "no window titled '$title'"

name=$(xdotool getwindowname "$wid")
[ "$name" = "$title" ] || fail "title is '$name'"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 1280 ] && [ "$HEIGHT" = 800 ] || fail "window is ${WIDTH}x${HEIGHT}, not 1280x800"

# The first frames may take a while under the sanitizers.
colours=0
for _ in $(seq 1 30); do
  sleep 0.5
  import -window root "$work/screenshot.png"
  colours=$(convert "$work/screenshot.png" -format %k info:)
  [ "$colours" -gt 8 ] && break
done
[ "$colours" -gt 8 ] || fail "the screenshot looks blank ($colours colours)"

wmctrl -i -c "$wid"
status=0
for _ in $(seq 1 50); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.2
done
kill -0 $pid 2>/dev/null && fail "the program did not end after the close request"
wait $pid || status=$?
pid=""
[ "$status" = 0 ] || fail "exit status $status"

for f in settings.json theme tutorial-v1; do
  [ ! -e "$XDG_CONFIG_HOME/Haulvane/$f" ] || fail "a first start wrote $f"
done
echo "window test passed: $WIDTH x $HEIGHT, $colours colours, exit status $status"
