#!/usr/bin/env bash
# End to end: the main window driven the way a user's desktop drives it, with
# absolute pointer jumps (a tablet, a remote desktop, a touch screen), keys
# tapped faster than a frame, and a maximised window. Checks the window
# manager's title, hover after a jump, Escape on an open submenu and menu,
# picking after a maximise, and that a click hands the window the keyboard.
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

# Pictures of the window's inside; coordinates below are the window's. Each
# check waits for what it expects: shoot takes the picture once two in a row
# are alike, shoot_until once MEASURE, given the picture, prints the same
# twice and EXPECT holds for that output (in seen).
#   shoot NAME
#   shoot_until NAME MEASURE EXPECT
shoot() { shot_until "$1" picture_hash true "$wid"; }
shoot_until() { shot_until "$1" "$2" "$3" "$wid"; }
pixel() { convert "$work/$1.png" -format "%[hex:p{$2,$3}]" info:; }
# The colours at window points "x,y ..." of a picture, separated by spaces.
pixels_at() {
  local picture=$1 format="" p
  shift
  for p in "$@"; do format+="%[hex:p{$p}] "; done
  convert "$picture" -format "${format% }" info:
}
# How many pixels of a region differ between two pictures (names, or the
# second a path).
changed() {
  local second=$2
  [ -f "$second" ] || second=$work/$2.png
  compare -metric AE -extract "$3" "$work/$1.png" "$second" null: 2>&1 || true
}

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
shoot start
xdotool mousemove --window "$wid" 64 14 click 1
# The colour at (200, 150), inside the File menu once it is open.
pixels_at_popup() { pixels_at "$1" 200,150; }
shoot_until file_open pixels_at_popup '[ "$seen" != "$(pixel start 200 150)" ]'
popup_colour=$(pixel file_open 200 150)
[ "$popup_colour" != "$(pixel start 200 150)" ] || fail "a click on File opens no menu"
xdotool mousemove --window "$wid" 100 88
recent_shown() { pixels_at "$1" 200,88 555,110; }
shoot_until recent recent_shown \
  'read -r item submenu <<<"$seen"; [ "$item" != "$(pixel file_open 200 88)" ] && [ "$submenu" = "$popup_colour" ]'
[ "$(pixel recent 200 88)" != "$(pixel file_open 200 88)" ] || fail "a jump onto Open Recent does not highlight it"
[ "$(pixel recent 555 110)" = "$popup_colour" ] || fail "a jump onto Open Recent does not open its submenu"

# A tapped Escape (press and release at once) closes the open menu, one
# level a tap: the submenu, though the pointer still rests on its title,
# then the File menu.
xdotool key Escape
menus_shown() { pixels_at "$1" 200,150 555,110; }
shoot_until submenu_escaped menus_shown 'read -r menu submenu <<<"$seen"; [ "$submenu" != "$popup_colour" ]'
[ "$(pixel submenu_escaped 555 110)" != "$popup_colour" ] || fail "Escape does not close the open submenu"
[ "$(pixel submenu_escaped 200 150)" = "$popup_colour" ] || fail "Escape in the submenu closes the File menu too"
xdotool key Escape
shoot_until escaped pixels_at_popup '[ "$seen" != "$popup_colour" ]'
[ "$(pixel escaped 200 150)" != "$popup_colour" ] || fail "Escape does not close the open menu"

# A jump onto the logo shows its hover text, which comes after a short
# hover delay: the picture is the one where it has come and stands still.
shoot before_hover
xdotool mousemove --window "$wid" 20 14
hover_text() { changed before_hover "$1" 80x20+45+22; }
shoot_until hover hover_text '[ "$seen" -gt 20 ]'
[ "$(changed before_hover hover 80x20+45+22)" -gt 20 ] || fail "no hover text after a jump onto the logo"

# Maximised, a click on the truck floor selects the truck: the properties
# pane then shows the truck's name field where it said "No selection".
wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz
grown() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  [ "$WIDTH" -gt 1280 ] || [ "$HEIGHT" -gt 800 ]
}
for _ in $(seq 1 50); do grown && break; sleep 0.2; done
grown || fail "the window did not grow when maximised (${WIDTH}x${HEIGHT})"
# The window manager may hand the keyboard elsewhere while it maximises; the
# tools act only in a focused window, so it gets the keyboard back first.
activate
xdotool mousemove --window "$wid" 480 470
# The picture of the maximised window once it is drawn at its new size: the
# properties pane's blank fill has moved to the new right edge.
pane_fill() { pixels_at "$1" $((WIDTH - 100)),200; }
shoot_until maximised pane_fill '[ "$seen" = "$(pixel start 1180 200)" ]'
xdotool click 1
picked() { changed maximised "$1" 300x30+$((WIDTH - 320))+80; }
shoot_until picked picked '[ "$seen" -gt 50 ]'
[ "$(changed maximised picked 300x30+$((WIDTH - 320))+80)" -gt 50 ] || fail "a click on the truck floor selects nothing after a maximise"
stop_program
stop_wm

# With no window manager to activate it, a click into the window must take
# the keyboard from the window that has it: a click into the search field,
# then typed letters show there.
start_drawn
show_other_window +0+0
xdotool windowfocus "$other_wid"
for _ in $(seq 1 40); do
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$other_wid" ] && break
  sleep 0.05
done
[ "$(xdotool getwindowfocus 2>/dev/null)" = "$other_wid" ] || fail "the other window did not take the keyboard"
shoot unfocused
xdotool mousemove --window "$wid" 1100 437 click 1
# The click puts the text cursor into the search field.
shot_changed search_clicked unfocused "$wid"
xdotool type --delay 80 "xyz"
typed() { changed search_clicked "$1" 200x24+950+425; }
shoot_until typed typed '[ "$seen" -gt 20 ]'
[ "$(changed search_clicked typed 200x24+950+425)" -gt 20 ] || fail "typed keys do not reach the window after a click"
kill $other 2>/dev/null || true
stop_program

echo "main window test passed"
