#!/usr/bin/env bash
# End to end: menus and lists in the real window. A click on a menu's title
# after a check box of the View menu was switched opens that menu, on View
# itself and on Help reached across the bar; Escape closes the Cases
# panel's options menu and the next click on View opens it. Screenshots:
# view_again.png, help_open.png, options_open.png, options_closed.png,
# view_after_escape.png.
#   menu_clicks.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
start_program

# Pictures of the window's inside; coordinates below are the window's, at
# 1280 x 800.
shoot() { shot_until "$1" picture_hash true "$wid"; }
pixel() { convert "$work/$1.png" -format "%[hex:p{$2,$3}]" info:; }
escape() { input_handled "the program did not settle after Escape" xdotool key --clearmodifiers Escape; }

# Places: the View and Help titles, the View menu's "Grid lines", the Cases
# panel's options button; and a point of each menu beside its entries'
# texts, which shows the menus' fill while the menu is open (the options
# menu's lies over the catalogue's first button, of another colour, and
# clear of the button's hover text).
view_title=(150 14)
help_title=(198 14)
grid_lines=(198 113)
options_button=(1258 406)
in_view_menu=(320 120)
in_help_menu=(350 45)
in_options_menu=(1238 426)

shoot start
click_window_handled "$wid" "${view_title[@]}"
shoot view_open
fill=$(pixel view_open "${in_view_menu[@]}")
[ "$fill" != "$(pixel start "${in_view_menu[@]}")" ] || fail "a click on View opens no menu"

# A check box keeps its menu open; a click on View half a second later
# opens the menu (the toolkit took it as a second click on the open menu,
# and closed it).
click_window_handled "$wid" "${grid_lines[@]}"
sleep 0.5
click_window_handled "$wid" "${view_title[@]}"
shoot view_again
[ "$(pixel view_again "${in_view_menu[@]}")" = "$fill" ] || fail "a click on View after View > Grid lines opens no menu"

# Again, and then Help, the pointer coming to it over the bar.
click_window_handled "$wid" "${grid_lines[@]}"
sleep 0.5
click_window_handled "$wid" "${help_title[@]}"
shoot help_open
[ "$(pixel help_open "${in_help_menu[@]}")" = "$fill" ] || fail "a click on Help after View > Grid lines opens no menu"
escape

# Escape closes the options menu, and the next click counts where it lands.
click_window_handled "$wid" "${options_button[@]}"
shoot options_open
[ "$(pixel options_open "${in_options_menu[@]}")" = "$fill" ] || fail "a click on the Cases panel's options button opens no menu"
escape
shoot options_closed
[ "$(pixel options_closed "${in_options_menu[@]}")" != "$fill" ] || fail "Escape leaves the Cases panel's options menu open"
click_window_handled "$wid" "${view_title[@]}"
shoot view_after_escape
[ "$(pixel view_after_escape "${in_view_menu[@]}")" = "$fill" ] || fail "a click on View after Escape in the options menu opens no menu"

escape
close_window
echo "menu clicks test passed: View and Help open after a check box, Escape closes the options menu"
