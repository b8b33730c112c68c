#!/usr/bin/env bash
# End to end: the main window driven the way a user's desktop drives it, with
# absolute pointer jumps (a tablet, a remote desktop, a touch screen), keys
# tapped faster than a frame, and a maximised window. Checks the window
# manager's title, hover after a jump, Escape on an open menu, picking after
# a maximise, and that a click hands the window the keyboard.
#   main_window.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
prepare_session "$@"

# Its first frames drawn; no activation, so that each check gives the window
# the keyboard the way it says.
start_drawn() {
  launch
  wait_for_window
  wait_for_frame ready "$wid"
}

# A picture of the window's inside; coordinates below are the window's.
shoot() { import -window "$wid" "$work/$1.png"; }
pixel() { convert "$work/$1.png" -format "%[hex:p{$2,$3}]" info:; }
# How many pixels of a region differ between two pictures.
changed() { compare -metric AE -extract "$3" "$work/$1.png" "$work/$2.png" null: 2>&1 || true; }
settle() { sleep "${1:-0.6}"; }

# Without its fonts the program says which family is missing and does not start.
mkdir -p "$work/nofonts"
printf '<?xml version="1.0"?>\n<fontconfig><cachedir>%s</cachedir></fontconfig>\n' "$work/nofonts" >"$work/nofonts/fonts.conf"
status=0
FONTCONFIG_FILE="$work/nofonts/fonts.conf" "$bin" >"$work/out.log" 2>"$work/err.log" || status=$?
[ "$status" = 1 ] || fail "started without fonts (status $status)"
grep -q 'font family "DejaVu Sans" is not installed' "$work/err.log" || fail "no message naming the missing font family"

start_wm
start_drawn

# The title reaches the window manager as UTF-8 in _NET_WM_NAME.
net_name=$(xprop -id "$wid" _NET_WM_NAME)
[ "$net_name" = '_NET_WM_NAME(UTF8_STRING) = "Untitled — Haulvane"' ] || fail "title property: $net_name"

# File is opened with a click; one absolute jump onto "Open Recent" must
# highlight it and open its submenu, with no relative motion in between.
xdotool mousemove --window "$wid" 64 14 click 1
settle
shoot file_open
popup_colour=$(pixel file_open 200 150)
xdotool mousemove --window "$wid" 100 88
settle 1
shoot recent
[ "$(pixel recent 200 88)" != "$(pixel file_open 200 88)" ] || fail "a jump onto Open Recent does not highlight it"
[ "$(pixel recent 555 110)" = "$popup_colour" ] || fail "a jump onto Open Recent does not open its submenu"

# A tapped Escape (press and release at once) closes the open menu.
xdotool key Escape
settle
shoot escaped
[ "$(pixel escaped 200 150)" != "$popup_colour" ] || fail "Escape does not close the open menu"

# A jump onto the logo shows its hover text.
shoot before_hover
xdotool mousemove --window "$wid" 20 14
settle 1.5
shoot hover
[ "$(changed before_hover hover 80x20+45+22)" -gt 20 ] || fail "no hover text after a jump onto the logo"

# Maximised, a click on the truck floor selects the truck: the properties
# pane then shows the truck's name field where it said "No selection".
wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz
settle 1.5
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" -gt 1280 ] || [ "$HEIGHT" -gt 800 ] || fail "the window did not grow when maximised (${WIDTH}x${HEIGHT})"
# The window manager may hand the keyboard elsewhere while it maximises; the
# tools act only in a focused window, so it gets the keyboard back first.
activate
xdotool mousemove --window "$wid" 480 470
settle
shoot maximised
xdotool click 1
settle 1
shoot picked
[ "$(changed maximised picked 300x30+$((WIDTH - 320))+80)" -gt 50 ] || fail "a click on the truck floor selects nothing after a maximise"
stop_program
stop_wm

# With no window manager to activate it, a click into the window must take
# the keyboard from the window that has it: a click into the search field,
# then typed letters show there.
start_drawn
xmessage -geometry +0+0 "another window" &
other=$!
other_wid=""
for _ in $(seq 1 50); do
  other_wid=$(xdotool search --classname "^xmessage$" 2>/dev/null | head -n 1 || true)
  [ -n "$other_wid" ] && break
  sleep 0.1
done
[ -n "$other_wid" ] || fail "the other window did not appear"
sleep 0.3
xdotool windowfocus "$other_wid"
settle
xdotool mousemove --window "$wid" 1100 437 click 1
settle
shoot search_clicked
xdotool type --delay 80 "xyz"
settle
shoot typed
[ "$(changed search_clicked typed 200x24+950+425)" -gt 20 ] || fail "typed keys do not reach the window after a click"
kill $other 2>/dev/null || true
stop_program

echo "main window test passed"
