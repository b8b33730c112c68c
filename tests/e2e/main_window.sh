#!/usr/bin/env bash
# End to end: the main window as the window manager sees it.
#   main_window.sh <haulvane binary> <scratch folder>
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
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

wm=""
pid=""
trap '[ -n "$wm" ] && kill $wm 2>/dev/null; [ -n "$pid" ] && kill $pid 2>/dev/null; true' EXIT

start_wm() {
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  sleep 0.5
}

start_program() {
  "$bin" >"$work/out.log" 2>"$work/err.log" &
  pid=$!
  wid=""
  for _ in $(seq 1 100); do
    wid=$(xdotool search --classname "^haulvane$" 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    kill -0 $pid 2>/dev/null || fail "the program ended before its window appeared"
    sleep 0.2
  done
  [ -n "$wid" ] || fail "no main window"
  # The first frames may take a while under the sanitizers.
  for _ in $(seq 1 30); do
    sleep 0.5
    shoot ready
    [ "$(convert "$work/ready.png" -format %k info:)" -gt 8 ] && break
  done
}

stop_program() {
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  pid=""
}

# A picture of the window's inside; coordinates below are the window's.
shoot() { import -window "$wid" "$work/$1.png"; }
pixel() { convert "$work/$1.png" -format "%[hex:p{$2,$3}]" info:; }
# How many pixels of a region differ between two pictures.
changed() { compare -metric AE -extract "$3" "$work/$1.png" "$work/$2.png" null: 2>&1 || true; }
settle() { sleep "${1:-0.6}"; }

start_wm
start_program

# The title reaches the window manager as UTF-8 in _NET_WM_NAME.
net_name=$(xprop -id "$wid" _NET_WM_NAME)
[ "$net_name" = '_NET_WM_NAME(UTF8_STRING) = "Untitled — Haulvane"' ] || fail "title property: $net_name"

stop_program

echo "main window test passed"
