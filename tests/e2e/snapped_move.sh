#!/usr/bin/env bash
# End to end: in the real window, N starts a new case that follows the
# pointer over the truck and a click places it inside the truck; M then moves
# it, Ctrl+Z takes the move back, and the saved file holds the case where it
# was first placed. Screenshots of the move preview are kept in the scratch
# folder (preview.png while the new case follows the pointer).
#   snapped_move.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$1
work=$2

if [ "${3:-}" != "--inside" ]; then
  rm -rf "$work"
  mkdir -p "$work/home" "$work/docs"
  exec xvfb-run -a -s "-screen 0 1280x900x24" bash "$0" "$bin" "$work" --inside
fi

fail() { echo "FAIL: $*" >&2; [ -f "$work/err.log" ] && sed 's/^/  program: /' "$work/err.log" >&2; exit 1; }

export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
export LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
mkdir -p "$XDG_CONFIG_HOME/Haulvane"
printf 'offered\n' >"$XDG_CONFIG_HOME/Haulvane/tutorial-v1"

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true; [ -n "${pid:-}" ] && kill $pid 2>/dev/null || true' EXIT
sleep 0.5

(cd "$work/docs" && exec "$bin") >"$work/out.log" 2>"$work/err.log" &
pid=$!

wid=""
for _ in $(seq 1 100); do
  wid=$(xdotool search --classname "^haulvane$" 2>/dev/null | head -n 1 || true)
  [ -n "$wid" ] && break
  kill -0 $pid 2>/dev/null || fail "the program ended before its window appeared"
  sleep 0.2
done
[ -n "$wid" ] || fail "no main window"
for _ in $(seq 1 30); do
  sleep 0.5
  import -window root "$work/start.png"
  [ "$(convert "$work/start.png" -format %k info:)" -gt 8 ] && break
done
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
sleep 1.0
eval "$(xdotool getwindowgeometry --shell "$wid")"

# Pointer positions relative to the window: the middle of the 3D view (the
# side panel takes the right 340 points), where the camera frames the truck.
cx=$((WIDTH / 2 - 170))
cy=$((HEIGHT / 2))
glide() {  # glide X Y: small steps from the current place to (X, Y) in the window
  local tx=$1 ty=$2
  eval "$(xdotool getmouselocation --shell)"
  local sx=$((X - ${wx:-0})) sy=$((Y - ${wy:-0}))
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$wid" $((sx + (tx - sx) * i / 8)) $((sy + (ty - sy) * i / 8))
    sleep 0.05
  done
  sleep 0.3
}
wx=$X
wy=$Y

cases() { sqlite3 "$1" "SELECT printf('%.4f %.4f %.4f', x, y, z) FROM cases WHERE placed = 1;"; }
xdotool mousemove --window "$wid" $cx $((cy - 60))
sleep 0.3
xdotool key --clearmodifiers n
sleep 0.3
glide $cx $cy
glide $((cx + 3)) $((cy + 2))
import -window root "$work/preview.png"
xdotool click 1
sleep 0.5

# Save As: the file name is typed into the GTK dialog.
target=$work/docs/plan.pack
xdotool key --clearmodifiers ctrl+shift+s
dialog=""
for _ in $(seq 1 40); do
  active=$(xdotool getactivewindow 2>/dev/null || true)
  if [ -n "$active" ] && [ "$active" != "$wid" ]; then dialog=$active; break; fi
  sleep 0.25
done
[ -n "$dialog" ] || fail "no save dialog"
sleep 0.5
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 30 "$target"
xdotool key --clearmodifiers Return
for _ in $(seq 1 50); do [ -f "$target" ] && break; sleep 0.2; done
[ -f "$target" ] || fail "no $target"
sleep 0.5
first=$(cases "$target")
[ -n "$first" ] || fail "the saved file holds no placed case"
[ "$(echo "$first" | wc -l)" = 1 ] || fail "the saved file holds $(echo "$first" | wc -l) placed cases"
read -r x y z <<<"$first"
awk -v x="$x" -v y="$y" -v z="$z" 'BEGIN { exit !(x >= -0.936 && x <= 0.936 && y >= -6.18 && y <= 6.18 && z == 0) }' ||
  fail "the case was placed at $first, not on the floor inside the truck"

# M moves the selected case to another place of the floor.
xdotool windowactivate --sync "$wid" 2>/dev/null || true
sleep 0.3
xdotool key --clearmodifiers m
sleep 0.3
glide $cx $((cy + 90))
import -window root "$work/moving.png"
xdotool click 1
sleep 0.5
xdotool key --clearmodifiers ctrl+s
sleep 1.5
moved=$(cases "$target")
[ "$moved" != "$first" ] || fail "M and a click left the case at $first"

xdotool key --clearmodifiers ctrl+z
sleep 0.5
xdotool key --clearmodifiers ctrl+s
sleep 1.5
back=$(cases "$target")
[ "$back" = "$first" ] || fail "after Ctrl+Z the file holds $back, not $first (moved: $moved)"
import -window root "$work/after.png"

wmctrl -i -c "$wid"
for _ in $(seq 1 50); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.2
done
kill -0 $pid 2>/dev/null && fail "the program did not end after the close request"
status=0
wait $pid || status=$?
pid=""
[ "$status" = 0 ] || fail "exit status $status"
echo "snapped move test passed: placed at $first, moved to $moved, back at $back"
