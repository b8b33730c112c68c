#!/usr/bin/env bash
# End to end: two copies of the real program share one application database.
# Copy B creates a library through Case libraries > New case library...;
# copy A opens Case libraries > View / edit current library..., which shows
# the starter library's rows, renames the library and saves it. Both names
# are in the database afterwards, and stay there when A and then B quit,
# neither copy removing what the other saved.
#   library_editor.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
skip_walkthrough
db=$XDG_DATA_HOME/Haulvane/application.sqlite3

names() { sqlite3 "$db" "SELECT group_concat(name, '|') FROM (SELECT name FROM libraries ORDER BY id)"; }

# Starts a copy; sets pid and wid (its window: the one that was not there before).
start_copy() {
  local tag=$1
  shift
  copy=$tag launch "$@"
  wait_for_window "no window of copy $tag" "copy $tag ended before its window appeared"
  wait_for_frame "start-$tag" "$wid"
}

# Moves to a point of the window in small steps, then in one jump, and clicks.
click_at() {
  local w=$1 x=$2 y=$3
  for d in 12 8 4; do
    xdotool mousemove --window "$w" $((x - d)) $((y - d))
    sleep 0.05
  done
  xdotool mousemove --window "$w" "$x" "$y"
  sleep 0.3
  xdotool click 1
  sleep 0.5
}

# Window-relative places of the widgets at 1280 x 800. The editor is
# centred and keeps its size whatever the library holds: the same places
# with the starter's 61 rows and for a new library without rows.
menu_libraries=(279 14)
item_view_edit=(300 42)
item_new=(300 64)
field_name_full=(690 79)
button_save_full=(72 758)
field_name_empty=(690 79)
button_save_empty=(72 758)

open_editor_item() {
  local w=$1 x=$2 y=$3
  click_at "$w" "${menu_libraries[@]}"
  click_at "$w" "$x" "$y"
  sleep 0.5
}

type_library_name() {
  local w=$1 text=$2 x=$3 y=$4
  click_at "$w" "$x" "$y"
  # Select everything first. Each key is held over a few frames: the GUI
  # reads key states once a frame, so a press and release in between is lost.
  xdotool keydown ctrl
  sleep 0.3
  xdotool keydown a
  sleep 0.3
  xdotool keyup a
  sleep 0.2
  xdotool keyup ctrl
  sleep 0.2
  xdotool type --delay 40 "$text"
  sleep 0.3
}

wait_for_names() {
  local want=$1 got=""
  for _ in $(seq 1 40); do
    got=$(names)
    [ "$got" = "$want" ] && return 0
    sleep 0.25
  done
  fail "libraries in the database are '$got', not '$want'"
}

quit_copy() {
  close_window "$1" "$2" "copy $3"
  [ "$status" = 0 ] || fail "copy $3 ended with status $status"
}

start_copy a
pid_a=$pid wid_a=$wid
wait_for_names "Generic Starter Library"
start_copy b
pid_b=$pid wid_b=$wid

# B adds a library of its own.
activate "$wid_b"
open_editor_item "$wid_b" "${item_new[@]}"
type_library_name "$wid_b" "Second copy kit" "${field_name_empty[@]}"
import -window "$wid_b" "$work/new-b.png"
click_at "$wid_b" "${button_save_empty[@]}"
wait_for_names "Generic Starter Library|Second copy kit"

# A, started before that, edits its current library: the starter's rows.
activate "$wid_a"
open_editor_item "$wid_a" "${item_view_edit[@]}"
import -window "$wid_a" "$work/editor.png"
colours=$(convert "$work/editor.png" -format %k info:)
[ "$colours" -gt 8 ] || fail "the editor screenshot looks blank ($colours colours)"
type_library_name "$wid_a" "Tour Kit" "${field_name_full[@]}"
import -window "$wid_a" "$work/renamed.png"
click_at "$wid_a" "${button_save_full[@]}"
wait_for_names "Tour Kit|Second copy kit"
[ "$(sqlite3 "$db" "SELECT COUNT(*) FROM cases WHERE library_id=0")" = 61 ] ||
  fail "the renamed library lost its rows"

# Quitting either copy keeps the other's library.
quit_copy "$wid_a" "$pid_a" a
wait_for_names "Tour Kit|Second copy kit"
quit_copy "$wid_b" "$pid_b" b
wait_for_names "Tour Kit|Second copy kit"

# A copy started for the walkthrough adds the starter library, which only its
# exit saves. While another connection holds the database past the busy
# timeout, the close request leaves it open with the error; the next one
# saves and ends it.
start_copy c --tutorial-first-launch
pid_c=$pid wid_c=$wid
python3 -c '
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN EXCLUSIVE")
open(sys.argv[2], "w").close()
time.sleep(60)
' "$db" "$work/locked" &
locker=$!
pids+=("$locker")
for _ in $(seq 1 50); do [ -e "$work/locked" ] && break; sleep 0.1; done
[ -e "$work/locked" ] || fail "the database could not be locked"
wmctrl -i -c "$wid_c"
sleep 5
kill -0 "$pid_c" 2>/dev/null || fail "copy c ended although its library changes could not be saved"
import -window "$wid_c" "$work/exit-refused.png"
grep -q "Cannot save case libraries: database is locked" "$work/err-c.log" ||
  fail "copy c logged no failed library save"
kill "$locker"
wait "$locker" 2>/dev/null || true
quit_copy "$wid_c" "$pid_c" c
wait_for_names "Tour Kit|Second copy kit|Generic Starter Library"
echo "library editor test passed: $(names)"
