#!/usr/bin/env bash
# A screenshot of a fixed scene in the real window, for comparing the 3D
# view's drawing between two builds: opens the .pack file through
# File > Open with case names on, clicks once at the given window point (to
# select a case), waits for the view to settle and saves the screen.
#   showcase_shot.sh <haulvane binary> <file.pack> <out.png> [x y]
# ZOOM=n in the environment zooms in n wheel notches over the cases first;
# PRESET=k (1 to 7: Front, Back, Left, Right, Top, Bottom, Isometric) turns
# the view to that preset with Ctrl and its digit key before the shot.
# Compare two shots with `compare -metric AE a.png b.png diff.png`.
set -euo pipefail
bin=$(realpath "$1")
pack=$(realpath "$2")
out=$(realpath -m "$3")
x=${4:-}
y=${5:-}

work=$(mktemp -d)
source "$(dirname "$0")/../tests/e2e/lib/session.sh"
start_session "$@"
trap 'end_session; rm -rf "$work"' EXIT
skip_walkthrough
printf '{"views":[false,true,true,false,true]}' >"$XDG_CONFIG_HOME/Haulvane/settings.json"

launch
wait_for_window
sleep 1
activate
type_into_open_dialog "$pack"
xdotool key --clearmodifiers Return
name=$(basename "$pack")
wait_for_title "$name — Haulvane" 1200 0.1 || true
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
if [ -n "${PRESET:-}" ]; then
  xdotool windowactivate --sync "$wid" 2>/dev/null || true
  xdotool mousemove --window "$wid" 250 620
  sleep 0.2
  # Held across a frame or two: a loaded machine draws slowly.
  xdotool keydown ctrl "$PRESET"
  sleep 1
  xdotool keyup "$PRESET" ctrl
  sleep 2
fi
# Off the view, so no hover shows.
xdotool mousemove --window "$wid" 1200 700
sleep 2
# Settled once two shots a second apart are alike (a loaded machine draws
# slowly, and the camera eases for several frames).
import -window root "$out"
for _ in $(seq 1 60); do
  sleep 1
  import -window root "$work/again.png"
  [ "$(compare -metric AE "$out" "$work/again.png" /dev/null 2>&1 || true)" = 0 ] && break
  mv "$work/again.png" "$out"
done
