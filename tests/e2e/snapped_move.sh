#!/usr/bin/env bash
# End to end: in the real window, N starts a new case that follows the
# pointer over the truck and a click places it inside the truck; M then moves
# it, Ctrl+Z takes the move back, and the saved file holds the case where it
# was first placed. Screenshots of the move preview are kept in the scratch
# folder (preview.png while the new case follows the pointer).
#   snapped_move.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
skip_walkthrough
start_in_view

# glide X Y: small steps from the current place to (X, Y) in the window, at
# a hand's pace (the toolkit follows relative motion).
glide() {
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
# The 3D view as drawn, with the pointer resting on the side panel so that
# no hover shows: view_shot NAME saves NAME.png, once two pictures in a row
# are alike and the shell expression EXPECT (true by default) holds for it.
view_hash() { convert "$1" -crop "$((WIDTH - 340))x$((HEIGHT - 120))+0+40" +repage -format '%#' info:; }
view_shot() {
  xdotool mousemove --window "$wid" $((WIDTH - 100)) $((HEIGHT / 2))
  shot_until "$1" view_hash "${2:-true}" "$wid"
  convert "$work/$1.png" -crop "$((WIDTH - 340))x$((HEIGHT - 120))+0+40" +repage "$work/$1.png"
}
# Pixels that differ between two shots.
differ() { compare -metric AE "$work/$1.png" "$work/$2.png" /dev/null 2>&1 || true; }
# The pointer glides once the new case is drawn under it; the case placed,
# the title says the project has changed.
xdotool mousemove --window "$wid" $cx $((cy - 60))
input_handled "the program did not settle after N" xdotool key --clearmodifiers n
glide $cx $cy
glide $((cx + 3)) $((cy + 2))
shot preview
xdotool click 1
wait_for_title "Untitled * — Haulvane" || fail "the click placed no case: '$(xdotool getwindowname "$wid")'"

# Save As: the file name is typed into the GTK dialog once it has drawn.
target=$work/docs/plan.pack
dialog_after ctrl+shift+s 1
[ -n "$dialog" ] || fail "no save dialog"
cpu_check=0 shot_until save_dialog picture_hash true "$dialog"
answer_dialog "$target"
wait_for_file "$target" || fail "no $target"
first=$(cases "$target")
[ -n "$first" ] || fail "the saved file holds no placed case"
[ "$(echo "$first" | wc -l)" = 1 ] || fail "the saved file holds $(echo "$first" | wc -l) placed cases"
view_shot placed
read -r x y z <<<"$first"
awk -v x="$x" -v y="$y" -v z="$z" 'BEGIN { exit !(x >= -0.936 && x <= 0.936 && y >= -6.18 && y <= 6.18 && z == 0) }' ||
  fail "the case was placed at $first, not on the floor inside the truck"

# M moves the selected case to another place of the floor; the save waits
# for the title to say the move is done.
activate
wait_for_title "plan.pack — Haulvane" || fail "the title after Save As is '$(xdotool getwindowname "$wid")'"
input_handled "the program did not settle after M" xdotool key --clearmodifiers m
glide $cx $((cy + 90))
shot moving
xdotool click 1
wait_for_title "plan.pack * — Haulvane" || fail "M and a click changed nothing: '$(xdotool getwindowname "$wid")'"
xdotool key --clearmodifiers ctrl+s
output_until '[ -n "$seen" ] && [ "$seen" != "$first" ]' cases "$target"
moved=$seen
[ "$moved" != "$first" ] || fail "M and a click left the case at $first"
view_shot moved '[ "$seen" != "$(picture_hash "$work/placed.png")" ]'
[ "$(differ placed moved)" -gt 100 ] || fail "the view looks the same after the case moved"

wait_for_title "plan.pack — Haulvane" || fail "Ctrl+S left the title at '$(xdotool getwindowname "$wid")'"
xdotool key --clearmodifiers ctrl+z
wait_for_title "plan.pack * — Haulvane" || fail "Ctrl+Z changed nothing: '$(xdotool getwindowname "$wid")'"
xdotool key --clearmodifiers ctrl+s
output_until '[ "$seen" = "$first" ]' cases "$target"
back=$seen
[ "$back" = "$first" ] || fail "after Ctrl+Z the file holds $back, not $first (moved: $moved)"
# The renderer rewrites only the instances that changed: the case must be
# drawn where it is again, and nowhere else. Its picture is the one that has
# stopped changing since the one of the moved case.
view_shot back '[ "$seen" != "$(picture_hash "$work/moved.png")" ]'
[ "$(differ placed back)" -lt 50 ] ||
  fail "after Ctrl+Z the view differs from the first placement in $(differ placed back) pixels"
shot after

close_window
[ "$status" = 0 ] || fail "exit status $status"
echo "snapped move test passed: placed at $first, moved to $moved, back at $back"
