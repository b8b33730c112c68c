#!/usr/bin/env bash
# End to end: the real program in a real window under Xvfb with Mesa's
# software OpenGL. Checks the title and size of the main window, that it
# draws something, and that a window-manager close request ends the program
# with status 0 without writing any preference file.
#   window.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
# A true first start: no walkthrough marker is written beforehand.
export E2E_INVITATION=1
source "$(dirname "$0")/lib/session.sh"
start_session "$@"

launch
title="Untitled — Haulvane"
wait_for_window "no window titled '$title'"

name=$(xdotool getwindowname "$wid")
[ "$name" = "$title" ] || fail "title is '$name'"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 1280 ] && [ "$HEIGHT" = 800 ] || fail "window is ${WIDTH}x${HEIGHT}, not 1280x800"

wait_for_frame screenshot
[ "$colours" -gt 8 ] || fail "the screenshot looks blank ($colours colours)"

close_window
[ "$status" = 0 ] || fail "exit status $status"

for f in settings.json theme tutorial-v1; do
  [ ! -e "$XDG_CONFIG_HOME/Haulvane/$f" ] || fail "a first start wrote $f"
done
echo "window test passed: $WIDTH x $HEIGHT, $colours colours, exit status $status"
