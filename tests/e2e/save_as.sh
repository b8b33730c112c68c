#!/usr/bin/env bash
# End to end: Ctrl+Shift+S in the real program opens the GTK save dialog; a
# name typed there with another extension is saved as a .pack project file,
# the window title follows it, and the program then closes without a prompt.
#   save_as.sh <haulvane binary> <scratch folder>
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
# No walkthrough invitation in front of the main window.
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

# Wait for the first frames, then give the window the keyboard.
for _ in $(seq 1 30); do
  sleep 0.5
  import -window root "$work/screenshot.png"
  [ "$(convert "$work/screenshot.png" -format %k info:)" -gt 8 ] && break
done
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
sleep 0.3

dialog=""
for attempt in 1 2 3; do
  xdotool key --clearmodifiers ctrl+shift+s
  for _ in $(seq 1 40); do
    active=$(xdotool getactivewindow 2>/dev/null || true)
    if [ -n "$active" ] && [ "$active" != "$wid" ]; then dialog=$active; break 2; fi
    sleep 0.25
  done
  kill -0 $pid 2>/dev/null || fail "the program ended instead of showing the save dialog"
  xdotool windowactivate --sync "$wid" 2>/dev/null || true
done
[ -n "$dialog" ] || fail "no save dialog appeared after Ctrl+Shift+S"
dialog_title=$(xdotool getwindowname "$dialog")
[ "$dialog_title" = "Save project" ] || fail "the save dialog is titled '$dialog_title'"
sleep 0.5
import -window root "$work/dialog.png"

# The name field holds the proposed "Untitled.pack"; replace it with a full path.
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 30 "$work/docs/plan.txt"
sleep 0.3
xdotool key --clearmodifiers Return

target=$work/docs/plan.pack
for _ in $(seq 1 50); do
  [ -f "$target" ] && break
  sleep 0.2
done
[ -f "$target" ] || { import -window root "$work/after.png"; fail "no $target (files: $(ls -A "$work/docs"))"; }
[ ! -e "$work/docs/plan.txt" ] || fail "plan.txt was written instead of plan.pack"

app_id=$(sqlite3 "$target" "PRAGMA application_id;")
version=$(sqlite3 "$target" "PRAGMA user_version;")
[ "$app_id" = 1346454347 ] || fail "application_id is $app_id, not 0x5041434B"
[ "$version" = 8 ] || fail "user_version is $version, not 8"
packs=$(sqlite3 "$target" "SELECT name FROM packs;")
[ "$packs" = "Pack 1" ] || fail "packs in the file: $packs"
leftover=$(find "$work/docs" -name '*.tmp' | head -n 1)
[ -z "$leftover" ] || fail "a temporary file was left behind: $leftover"

title=""
for _ in $(seq 1 25); do
  title=$(xdotool getwindowname "$wid")
  [ "$title" = "plan.pack — Haulvane" ] && break
  sleep 0.2
done
[ "$title" = "plan.pack — Haulvane" ] || fail "title is '$title' after saving"

recent=$(sqlite3 "$XDG_DATA_HOME/Haulvane/application.sqlite3" "SELECT path FROM recent_projects;")
[ "$recent" = "$(realpath "$target")" ] || fail "recent projects hold '$recent'"

# Saved, so closing the window quits without asking.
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
echo "save-as test passed: $target, application_id $app_id, user_version $version"
