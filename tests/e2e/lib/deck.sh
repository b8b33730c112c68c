# The loaded deck of the deck scripts, and the side views they work in.
# Sourced after session.sh.

blocked='#FF5050'  # the preview of a placement that may not be placed

# Writes the deck's project file as docs/deck.pack (in doc), starts the
# program without the walkthrough and opens it.
open_deck() {
  skip_walkthrough
  doc=$work/docs/deck.pack
  write_deck_pack "$doc"
  start_program
  open_project_or_fail "$doc" "deck.pack — Haulvane"
}

# Project file DOC: the default truck, bars on track 0 in slots 10 and 40,
# the red 0.6 x 1.574 x 0.5 m case standing on them (Case 1) and a yellow
# 0.6 m cube on the floor 1 m beyond slot 40 (Case 2). Slot s lies
# 0.0508 (s + 1) m from the door end at y = -6.79.
#   write_deck_pack DOC
write_deck_pack() {
  write_pack "$1" <<'SQL'
INSERT INTO trucks VALUES(0,'Truck 1',0.0,0.0,0.0,0,2.472,13.58,2.936,'legacy-0');
INSERT INTO cases VALUES(0,1,NULL,'Deck case','Audio',0.6,1.574,0.5,0,0,0,'red',0.0,-5.4692,0.35,0.0,0.0,0.0,1.0,0,0);
INSERT INTO cases VALUES(1,1,NULL,'Cube','Audio',0.6,0.6,0.6,0,0,0,'yellow',0.0,-3.7072,0.0,0.0,0.0,0.0,1.0,0,0);
INSERT INTO bars VALUES(0,0,0,10,0);
INSERT INTO bars VALUES(1,0,0,40,0);
SQL
}

red='#BE3737'  # the deck case's face, square to a side view

# Turns the view to preset KEY (Ctrl and its digit: 1 Front, 3 Left), fits
# it with Home and zooms in six wheel steps, so that a centimetre is more
# than a point; then pans (a middle drag) until the red case's face is
# centred on window point (TX, TY). Calibrates to_screen from the red face
# (see calibrate). Pictures NAME.png.
#   view_from_side KEY NAME TX TY
view_from_side() {
  local key=$1 name=$2 tx=$3 ty=$4 pass
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  input_handled "the program did not settle with the pointer over the view" xdotool mousemove --sync "$((X + 400))" "$((Y + 300))"
  # Ctrl goes down in a frame of its own: the camera reads the digit with
  # the Ctrl held in the frame that sees it.
  input_handled "the program did not settle after Ctrl went down" xdotool keydown ctrl
  input_handled "the program did not settle after Ctrl+$key" xdotool key "$key"
  input_handled "the program did not settle after Ctrl went up" xdotool keyup ctrl
  input_handled "the program did not settle after Home" xdotool key Home
  for _ in 1 2 3 4 5 6; do input_handled "the program did not settle after a wheel step" xdotool click 4; done
  for pass in 1 2 3; do
    wait_for_pixels "$name" "$red" 200 "the red case is not on screen in view $key"
    awk -v x="$at_x" -v y="$at_y" -v tx="$((X + tx))" -v ty="$((Y + ty))" \
      'BEGIN { exit !((x - tx) ^ 2 + (y - ty) ^ 2 > 25) }' || break
    [ "$pass" -lt 3 ] || fail "the view did not pan to the red case"
    middle_drag "$at_x" "$at_y" "$((X + tx))" "$((Y + ty))"
  done
  calibrate "$name" "$key"
}

# A middle drag (a pan) from screen point (X0, Y0) to (X1, Y1).
#   middle_drag X0 Y0 X1 Y1
middle_drag() {
  input_handled "the program did not settle with the pointer at the pan's start" \
    xdotool mousemove --sync "$(printf %.0f "$1")" "$(printf %.0f "$2")"
  xdotool mousedown 2
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --sync "$(awk -v a="$1" -v b="$3" -v i="$i" 'BEGIN { printf "%.0f", a + (b - a) * i / 8 }')" \
      "$(awk -v a="$2" -v b="$4" -v i="$i" 'BEGIN { printf "%.0f", a + (b - a) * i / 8 }')"
    sleep 0.05
  done
  input_handled "the program did not settle after the pan" xdotool mouseup 2
}

# Reads where the red face lies in picture NAME.png and from that the
# scale and origin of the view: in the Left view (key 3) the screen's x
# runs along -y and the face spans y -6.2562 .. -4.6822; in the Front view
# (key 1) x runs along +x and the face spans x -0.3 .. 0.3; in both the
# screen's y runs down along -z and the face spans z 0.35 .. 0.85. The
# face's outline covers a point of it on each side.
#   calibrate NAME KEY
calibrate() {
  local box
  box=$(convert "$work/$1.png" -fill black +opaque "$red" -fill white -opaque "$red" -format '%@' info:)
  read -r bw bh bx by <<<"$(echo "$box" | sed 's/[x+]/ /g')"
  [ "${bw:-0}" -gt 20 ] || fail "no red face to measure in $1.png ($box)"
  if [ "$2" = 3 ]; then
    view_a0=-6.2562 view_a1=-4.6822 view_sign=-1
  else
    view_a0=-0.3 view_a1=0.3 view_sign=1
  fi
  # Screen x = view_x0 + view_sign * view_px * (a - view_a0) with a0 at the
  # face's left edge for sign 1 and its right edge for sign -1.
  view_px=$(awk -v w="$bw" -v a0="$view_a0" -v a1="$view_a1" 'BEGIN { printf "%.4f", (w + 2) / (a1 - a0) }')
  view_pz=$(awk -v h="$bh" 'BEGIN { printf "%.4f", (h + 2) / 0.5 }')
  if [ "$view_sign" = 1 ]; then view_x0=$((bx - 1)); else view_x0=$((bx + bw + 1)); fi
  view_y085=$((by - 1))  # the screen row of z = 0.85
  echo "view $2: $view_px points a metre across, $view_pz up; red face $box" >>"$work/waits.log"
}

# Prints the screen point of the world point at A (y in the Left view, x in
# the Front view) and height Z.
#   to_screen A Z
to_screen() {
  awk -v a="$1" -v z="$2" -v x0="$view_x0" -v s="$view_sign" -v px="$view_px" -v pz="$view_pz" \
    -v a0="$view_a0" -v y85="$view_y085" \
    'BEGIN { printf "%.0f %.0f\n", x0 + s * px * (a - a0), y85 + pz * (0.85 - z) }'
}

# Moves the pointer from the world point (A0, Z0) to (A1, Z1) in twelve
# steps at a hand's pace, waiting for the program after the last.
#   walk_pointer A0 Z0 A1 Z1
walk_pointer() {
  local i a z
  for i in $(seq 1 12); do
    a=$(awk -v p="$1" -v q="$3" -v i="$i" 'BEGIN { print p + (q - p) * i / 12 }')
    z=$(awk -v p="$2" -v q="$4" -v i="$i" 'BEGIN { print p + (q - p) * i / 12 }')
    # shellcheck disable=SC2046
    xdotool mousemove --sync $(to_screen "$a" "$z")
    sleep 0.05
  done
  # shellcheck disable=SC2046
  input_handled "the program did not settle with the pointer at ($3, $4)" xdotool mousemove_relative -- 1 0
}

# A crossing box: pressed at the world point (A0, Z0) and dragged to
# (A1, Z1), which must lie to its left on screen.
#   crossing_box A0 Z0 A1 Z1
crossing_box() {
  local sx sy ex ey
  read -r sx sy <<<"$(to_screen "$1" "$2")"
  read -r ex ey <<<"$(to_screen "$3" "$4")"
  [ "$sx" -gt "$ex" ] || fail "the box from ($1, $2) to ($3, $4) runs left to right on screen: a window, not a crossing box"
  input_handled "the program did not settle with the pointer at the box's start" xdotool mousemove --sync "$sx" "$sy"
  input_handled "the program did not settle after the press" xdotool mousedown 1
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --sync "$(awk -v a="$sx" -v b="$ex" -v i="$i" 'BEGIN { printf "%.0f", a + (b - a) * i / 8 }')" \
      "$(awk -v a="$sy" -v b="$ey" -v i="$i" 'BEGIN { printf "%.0f", a + (b - a) * i / 8 }')"
    sleep 0.05
  done
  input_handled "the program did not settle after the box" xdotool mouseup 1
}

# A picture of the window's status line as NAME.png (its last 64 rows:
# the message and the hint below it).
#   status_line NAME
status_line() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  shot_until "$1" picture_hash true "$wid"
  convert "$work/$1.png" -crop "${WIDTH}x64+0+$((HEIGHT - 64))" +repage "$work/$1.png"
}

# Moves the pointer onto the world point (A, Z), from a few points beside
# it (so that it moves even when it stands there), and waits for the
# program.
#   point_to A Z
point_to() {
  local px py
  read -r px py <<<"$(to_screen "$1" "$2")"
  xdotool mousemove --sync "$((px + 6))" "$((py + 6))"
  sleep 0.1
  input_handled "the program did not settle with the pointer at ($1, $2)" xdotool mousemove --sync "$px" "$py"
}
