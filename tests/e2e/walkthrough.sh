#!/usr/bin/env bash
# End to end: the guided walkthrough in the real window under Xvfb. A first
# start with --tutorial-first-launch shows the invitation; "Start
# walkthrough" shows the first step's bubble beside the tool bar's New case
# button; N and a click in the truck place a case and the bubble moves on to
# the next step. The option writes no marker; a start without it invites,
# "Not now" writes the marker, and the start after that shows no invitation.
#   walkthrough.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
export E2E_INVITATION=1
source "$(dirname "$0")/lib/session.sh"
start_session "$@"

# The window's client area on the screen. Under this window manager
# xdotool's geometry counts the frame twice; X's own answer does not.
window_origin() {
  ORIGIN_X=$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print $4}')
  ORIGIN_Y=$(xwininfo -id "$wid" | awk '/Absolute upper-left Y/ {print $4}')
}

marker=$XDG_CONFIG_HOME/Haulvane/tutorial-v1
link="#88c0d0"  # the dark style's link colour: the bubble's outline and arrow

# Pixels of the link colour in a window region WxH+X+Y of a screenshot.
link_pixels() {
  window_origin
  local geometry=$1
  local size=${geometry%%+*} rest=${geometry#*+}
  local x=${rest%%+*} y=${rest#*+}
  count_colour "$work/$2.png" "$size+$((ORIGIN_X + x))+$((ORIGIN_Y + y))" "$link"
}

# Clicks window point (x, y) after moving there in small steps; what the
# click shows is waited for by the check after it.
click_at() { move_to "$1" "$2"; xdotool click 1; }

quit_program() {
  wmctrl -i -c "$wid"
  for _ in $(seq 1 50); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.2
  done
  kill -0 $pid 2>/dev/null && fail "the program did not end after the close request"
  pid=""
}

# The invitation's text block is a light panel at the middle of the window.
invitation_text() { count_colour "$1" "340x120+$((ORIGIN_X + 470))+$((ORIGIN_Y + 330))" "#3b4252"; }
# invitation_up NAME waits for the invitation; invitation_up NAME settled
# looks at the picture once it stands still, for a start that shows none.
invitation_up() {
  window_origin
  if [ "${2:-}" = settled ]; then
    shot_until "$1" invitation_text true
  else
    shot_until "$1" invitation_text '[ "$seen" -gt 20000 ]'
  fi
  [ "$seen" -gt 20000 ]
}

# 1. The first start with the option: the invitation.
start_program --tutorial-first-launch
invitation_up invite || fail "no invitation on a first start with --tutorial-first-launch"

# 2. "Start walkthrough" (the modal's first button): the bubble of step 0
# stands right of the New case button (the middle of the tool bar at the
# left edge, y 378..422) and points at it.
click_at 540 448
beside_pixels() { count_colour "$1" "320x200+$((ORIGIN_X + 56))+$((ORIGIN_Y + 300))" "$link"; }
window_origin
shot_until step0 beside_pixels '[ "$seen" -gt 200 ]'
beside=$(link_pixels 320x200+56+300 step0)
[ "$beside" -gt 200 ] || fail "no bubble beside the New case button ($beside link pixels)"
[ ! -e "$marker" ] || fail "the option wrote the marker"

# 3. N, then a click inside the truck: a case is placed and the walkthrough
# moves on to "Find cases in the library", whose bubble points at the side
# panel's search field.
# The pointer moves once the new case is drawn under it.
move_to 560 600
input_handled "the program did not settle after N" xdotool key --clearmodifiers n
move_to 520 620
xdotool click 1
side_pixels() { echo "$(beside_pixels "$1") $(count_colour "$1" "400x600+$((ORIGIN_X + 560))+$((ORIGIN_Y + 60))" "$link")"; }
shot_until step1 side_pixels 'read -r l r <<<"$seen"; [ "$l" -lt "$beside" ] && [ "$r" -gt 200 ]'
left=$(link_pixels 320x200+56+300 step1)
right=$(link_pixels 400x600+560+60 step1)
[ "$left" -lt "$beside" ] || fail "the bubble stayed beside New case ($left link pixels)"
[ "$right" -gt 200 ] || fail "no bubble for the next step near the side panel ($right link pixels)"
# The placed case made the project unsaved; nothing of it is needed.
kill -KILL $pid
wait $pid 2>/dev/null || true
pid=""
[ ! -e "$marker" ] || fail "a walkthrough started with the option wrote the marker"

# 4. A start without the option invites again; "Not now" writes the marker.
start_program
invitation_up again || fail "no invitation on a start without a marker"
click_at 655 448
output_until '[ "$seen" = offered ]' cat "$marker"
[ "$(cat "$marker" 2>/dev/null)" = offered ] || fail "Not now did not write the marker"
quit_program

# 5. The next start shows no invitation.
start_program
if invitation_up after settled; then fail "the invitation came back after Not now"; fi
quit_program
echo "walkthrough test passed: bubble $beside px beside New case, then $right px for step 2"
