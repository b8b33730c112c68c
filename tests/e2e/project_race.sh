#!/usr/bin/env bash
# End to end: two copies of the real program save one project at the same
# moment. Both have it open and both add a truck; while another connection
# holds the file's write lock, both press Ctrl+S, so both saves start before
# either can write. The first to get the lock saves; the other must not go
# through over it unasked: it asks "Replace project?" with "The project was
# changed by another program since it was opened.", and answered No (then
# the Save As dialog cancelled) it keeps its unsaved changes while the file
# keeps the first copy's.
#   project_race.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
skip_walkthrough
project=$work/docs/show.pack
star="show.pack * — Haulvane"
clean="show.pack — Haulvane"

# Presses the keys given (xdotool names) together, each held over a few
# frames: the GUI reads key states once a frame, so these pauses are the
# keys' own and wait for nothing.
chord() {
  local k
  for k in "$@"; do xdotool keydown "$k"; sleep 0.1; done
  sleep 0.3
  for k in $(printf '%s\n' "$@" | tac); do xdotool keyup "$k"; sleep 0.05; done
}

title_of() { xdotool getwindowname "$1"; }

# A makes the project; B opens it.
copy=a start_program
pid_a=$pid wid_a=$wid
save_as "$project"
wait_for_title "$clean" 25 || fail "A's title is '$(title_of "$wid_a")' after Save As"
start_copy b
activate
pid_b=$pid wid_b=$wid
open_project "$project" "$clean" || fail "B did not open $project"

# Each adds a truck (Ctrl+Shift+N).
for w in "$wid_a" "$wid_b"; do
  activate "$w"
  chord ctrl shift n
  wid=$w
  wait_for_title "$star" 25 || fail "no unsaved change in window $w: '$(title_of "$w")'"
done

# The other connection holds the write lock until told to let go.
python3 -c '
import os, sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN IMMEDIATE")
open(sys.argv[2], "w").close()
for _ in range(200):
    if os.path.exists(sys.argv[3]):
        break
    time.sleep(0.02)
db.execute("ROLLBACK")
' "$project" "$work/locked" "$work/release" &
locker=$!
pids+=("$locker")
for _ in $(seq 1 50); do [ -e "$work/locked" ] && break; sleep 0.05; done
[ -e "$work/locked" ] || fail "the project could not be locked"

# Whether process P has the project file open: it does while its save
# waits for the lock.
has_open() { find /proc/"$1"/fd -lname "$project" 2>/dev/null | grep -q .; }

# Holds Ctrl+S in the copy of window W and process P until that copy's save
# is seen waiting for the lock; quickly, since a save waits 2 s at most.
save_and_wait() {
  local w=$1 p=$2
  for _ in 1 2; do
    xdotool windowactivate --sync "$w" 2>/dev/null || xdotool windowfocus --sync "$w"
    xdotool keydown ctrl keydown s
    for _ in $(seq 1 40); do
      has_open "$p" && break
      sleep 0.02
    done
    xdotool keyup s keyup ctrl
    has_open "$p" && return 0
  done
  return 1
}
save_and_wait "$wid_a" "$pid_a" || fail "A's save was not seen waiting for the lock"
save_and_wait "$wid_b" "$pid_b" || fail "B's save was not seen waiting for the lock"
has_open "$pid_a" || fail "A's save stopped waiting before the lock was let go"
touch "$work/release"
wait "$locker" || fail "the locker failed"
forget "$locker"

question=""
for _ in $(seq 1 40); do
  question=$(xdotool search --name "^Replace project\?$" 2>/dev/null | head -n 1 || true)
  [ -n "$question" ] && break
  sleep 0.25
done
[ -n "$question" ] && cpu_check=0 shot question
[ -n "$question" ] || fail "neither copy asked before replacing the other's save (titles '$(title_of "$wid_a")', '$(title_of "$wid_b")')"
asker=$(xdotool getwindowpid "$question")
case "$asker" in
  "$pid_a") asked=$wid_a other=$wid_b ;;
  "$pid_b") asked=$wid_b other=$wid_a ;;
  *) fail "the question belongs to process $asker, not to a copy" ;;
esac
wid=$other
wait_for_title "$clean" 25 || fail "the copy that saved first shows '$(title_of "$other")'"
[ "$(sqlite3 "$project" "SELECT COUNT(*) FROM trucks")" = 2 ] || fail "the file does not hold the first save"
first_identity=$(sqlite3 "$project" "SELECT identity FROM trucks WHERE id=1")

# No, then cancel the Save As dialog that follows: nothing more is written.
# Escape goes to the question once it has X's input focus.
xdotool windowactivate --sync "$question" 2>/dev/null || true
for _ in $(seq 1 40); do
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$question" ] && break
  sleep 0.05
done
xdotool key --clearmodifiers Escape
dialog=""
for _ in $(seq 1 40); do
  dialog=$(xdotool getactivewindow 2>/dev/null || true)
  if [ -n "$dialog" ] && [ "$dialog" != "$question" ] && [ "$dialog" != "$asked" ] && [ "$dialog" != "$other" ]; then break; fi
  dialog=""
  sleep 0.25
done
[ -n "$dialog" ] || fail "No to the question showed no Save As dialog"
# Escape waits for the dialog to have drawn; then the dialog is gone, and
# the copy that asked has drawn what it shows after the cancel, before the
# file is read.
cpu_check=0 shot_until save_as_dialog picture_hash true "$dialog"
xdotool key --clearmodifiers Escape
wait_until '! xwininfo -id "$dialog" 2>/dev/null | grep -q IsViewable' "the Save As dialog stayed after Escape"
shot_until cancelled picture_hash true "$asked"
wid=$asked
wait_for_title "$star" 25 || fail "the copy that asked shows '$(title_of "$asked")'"
[ "$(sqlite3 "$project" "SELECT identity FROM trucks WHERE id=1")" = "$first_identity" ] ||
  fail "the file changed after No"
[ -z "$(find "$work/docs" -name '*.tmp')" ] || fail "a temporary file was left behind"
echo "project race test passed: the copy of window $asked asked, the file kept the first save"
