#!/usr/bin/env bash
# End to end: a key held in a text field stops acting when it is let go,
# with the program on a busy core, where frames come slower than the
# window's repeats of a held key. The "Library name" field of the case
# library editor holds a long name; End, Backspace held 2 s and released,
# then Save library at once, and the name is read back from the application
# database. The toolkit repeats a held key by itself, at most once a frame,
# so the hold may delete no more characters than frames were drawn while the
# key was down (counted by a small preloaded wrapper around the buffer swap,
# as the benchmarks do), and a start of the name is what is saved. A
# screenshot after the save stays in the scratch folder (held.png).
#   held_key.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
source "$(dirname "$0")/../../bench/swap_counter.sh"
start_session "$@"
skip_walkthrough
db=$XDG_DATA_HOME/Haulvane/application.sqlite3

# Window-relative places at 1280 x 800.
item_view_edit=(300 42)
field_name=(690 90)
name="Touring kit for the summer festivals, with the second stage, the tents and all the backline"

start_swap_counter none
LD_PRELOAD=$work/swaps.so start_program
share_core_with_busy_loop
trap 'kill "$busy" 2>/dev/null; xdotool keyup BackSpace 2>/dev/null; end_session' EXIT

library_menu "$wid" "${item_view_edit[@]}"
click_window_handled "$wid" "${field_name[@]}"
input_handled "the program did not settle after the name was typed" \
  xdotool key --delay 0 ctrl+a type --delay 0 "$name"
input_handled "the program did not settle after End" xdotool key End
before=$(swaps)
xdotool keydown BackSpace
sleep 2
xdotool keyup BackSpace
frames=$(($(swaps) - before))
click_save_library "$wid"
output_until '[ -n "$seen" ] && [ "$seen" != "Generic Starter Library" ]' first_name
saved=$seen
shot held
[ "${name#"$saved"}" != "$name" ] || fail "Backspace held at the end of \"$name\" saved \"$saved\", not a start of it"
deleted=$((${#name} - ${#saved}))
echo "Backspace held 2 s deleted $deleted characters; $frames frames were drawn while it was held"
# The frame that took the press may have begun before the count, and one
# may have been under way at the release.
[ "$deleted" -ge 2 ] || fail "Backspace held 2 s deleted $deleted characters: the key did not repeat"
[ "$deleted" -le $((frames + 2)) ] ||
  fail "Backspace held 2 s deleted $deleted characters in $frames frames: it went on after the release"
echo "held key test passed"
