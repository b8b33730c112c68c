#!/usr/bin/env bash
# A screenshot of a fixed scene in the real window, for comparing the 3D
# view's drawing between two builds: opens the .pack file through
# File > Open with case names on, clicks once at the given window point (to
# select a case), waits for the view to settle and saves the screen.
#   showcase_shot.sh <haulvane binary> <file.pack> <out.png> [x y]
# ZOOM=n in the environment zooms in n wheel notches over the cases first.
# Compare two shots with `compare -metric AE a.png b.png diff.png`.
set -euo pipefail
bin=$(realpath "$1")
pack=$(realpath "$2")
out=$(realpath -m "$3")
x=${4:-}
y=${5:-}

if [ "${6:-}" != "--inside" ]; then
  work=$(mktemp -d)
  exec xvfb-run -a -s "-screen 0 1280x900x24" bash "$0" "$bin" "$pack" "$out" "$x" "$y" --inside "$work"
fi
work=$7

fail() { echo "FAIL: $*" >&2; [ -f "$work/err.log" ] && sed 's/^/  program: /' "$work/err.log" >&2; exit 1; }

mkdir -p "$work/home"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
export LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory
mkdir -p "$XDG_CONFIG_HOME/Haulvane"
printf 'offered\n' >"$XDG_CONFIG_HOME/Haulvane/tutorial-v1"
printf '{"views":[false,true,true,false,true]}' >"$XDG_CONFIG_HOME/Haulvane/settings.json"

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true; [ -n "${pid:-}" ] && kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 0.5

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
xdotool key --clearmodifiers Return
name=$(basename "$pack")
for _ in $(seq 1 300); do
  [ "$(xdotool getwindowname "$wid")" = "$name — Haulvane" ] && break
  sleep 0.1
done
sleep 2
if [ -n "$x" ]; then
  xdotool mousemove --window "$wid" "$x" "$y"
  sleep 0.3
  xdotool click 1
fi
# ZOOM=n turns the wheel n notches towards the viewer over the cases.
for _ in $(seq 1 "${ZOOM:-0}"); do
  xdotool mousemove --window "$wid" 250 620
  xdotool click 4
  sleep 0.2
done
# Off the view, so no hover shows.
xdotool mousemove --window "$wid" 1200 700
sleep 2
import -window root "$out"
