# The Selected truck pane of the scripts that type a truck's size, and the
# truck as the saved file holds it. Sourced after session.sh; the script
# sets doc to its project file.

# Window-relative places at 1280 x 800: the Length and Width fields of the
# pane, and a band inside Length left of the number.
length_field=(1137 187)
width_field=(1137 221)
length_band=160x16+1008+179
# The text fields' fill.
field_fill="#242933"

# Width, length and height of the one truck, to a millimetre.
truck_sizes() {
  sqlite3 "$doc" "SELECT printf('%.3f|%.3f|%.3f', width, length, height) FROM trucks"
}

# Points of the field's fill where the Length field is drawn.
length_fill() { count_colour "$1" "$length_band" "$field_fill"; }

# Reads the saved truck into before and its sizes into width, length and
# height; fails unless the file holds one truck.
read_saved_truck() {
  output_until '[ -n "$seen" ]' truck_sizes
  before=$seen
  [ "$(wc -l <<<"$before")" = 1 ] || fail "the saved project holds not one truck but: $before"
  IFS='|' read -r width length height <<<"$before"
}

# Starts the program (start_in_view), saves its project as doc, waits
# until the title names the file and reads the saved truck
# (read_saved_truck). The wait is for LOOKS looks at the title (50 by
# default, 10 seconds).
#   start_with_saved_truck [LOOKS]
start_with_saved_truck() {
  local named
  named="$(basename "$doc") — Haulvane"
  start_in_view
  save_as "$doc"
  wait_for_title "$named" "${1:-50}" || fail "the save left the title at '$(xdotool getwindowname "$wid")', not '$named'"
  read_saved_truck
}

# A click on the truck's floor, which the camera frames in the middle of
# the view (cx, cy from start_in_view), and a wait for the Selected truck
# pane's Length field; pictures NAME.png.
#   select_truck NAME
select_truck() {
  click_window_handled "$wid" "$cx" "$cy"
  shot_until "$1" length_fill '[ "$seen" -gt 1500 ]' "$wid"
  [ "$seen" -gt 1500 ] || fail "a click on the truck's floor did not show the Selected truck pane's Length field ($seen points of its fill)"
}
