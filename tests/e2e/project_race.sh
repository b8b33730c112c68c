#!/usr/bin/env bash
# End to end: two copies of the real program save one project at the same
# moment. Both have it open and both add a truck; while another connection
# holds the file's write lock, both press Ctrl+S, so both saves start before
# either can write. Then A gets the lock and saves; B, let go after that,
# must not go through over A's save unasked: it asks "Replace project?" with
# "The project was changed by another program since it was opened.", and
# answered No (then the Save As dialog cancelled) it keeps its unsaved
# changes while the file keeps A's.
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
wait_for_title "$clean" 150 || fail "A's title is '$(title_of "$wid_a")' after Save As"
start_copy b
activate
pid_b=$pid wid_b=$wid
open_project "$project" "$clean" || fail "B did not open $project"

# Each adds a truck (Ctrl+Shift+N).
for w in "$wid_a" "$wid_b"; do
  activate "$w"
  chord ctrl shift n
  wid=$w
  wait_for_title "$star" 150 || fail "no unsaved change in window $w: '$(title_of "$w")'"
done

# The other connection holds the write lock until told to let go.
python3 -c '
import os, sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN IMMEDIATE")
open(sys.argv[2], "w").close()
for _ in range(1200):
    if os.path.exists(sys.argv[3]):
        break
    time.sleep(0.05)
db.execute("ROLLBACK")
' "$project" "$work/locked" "$work/release" &
locker=$!
pids+=("$locker")
wait_until '[ -e "$work/locked" ]' "the project could not be locked"

# The looks below start no command, not even sleep: on busy cores starting
# one can take longer than a save waits for the lock, and a save that gave
# up shows an error that keeps the next Ctrl+S from saving. A pause reads
# from a pipe nothing writes to until the time is up.
exec {pause_fd}<> <(:)
pause() { read -rt "$1" -u "$pause_fd" _ || true; }

# Whether process P has the project file open: it does while its save
# waits for the lock.
has_open() {
  local f
  for f in /proc/"$1"/fd/*; do [ "$f" -ef "$project" ] && return 0; done
  return 1
}

# Whether process P's save waits for the lock: it has the project open and
# its main thread sleeps between two tries for the lock (nothing else in a
# save sleeps). A copy stopped there tries once more when it goes on; one
# stopped with the file open but after its last try would fail its save.
waits_for_lock() {
  local wchan=""
  read -r wchan <"/proc/$1/wchan" 2>/dev/null || true
  case $wchan in *nanosleep*) has_open "$1" ;; *) return 1 ;; esac
}

# Holds Ctrl+S in the copy of window W and process P until that copy's save
# is seen waiting for the lock, then stops the copy there. The look runs
# while the keys are down: on busy cores a save can have given up on the
# lock before the commands that let the keys go are done. A save gives up
# after 2 s of waiting, and on busy cores getting to the other copy's save
# can take longer; a stopped copy's wait does not run out (the wait counts
# its own pauses between tries, not the time), so both saves wait for as
# long as the script needs, and each goes on only when the script lets it.
# A copy busy with a slow frame takes the keys late, so the look goes on
# for a while before the keys are pressed once more. The program ignores
# the repeats of a held key.
save_and_stop() {
  local w=$1 p=$2 end stopped
  for _ in 1 2; do
    activate "$w"
    xdotool keydown ctrl
    pause 0.1
    xdotool keydown s
    stopped=""
    end=$((SECONDS + 20))
    while [ "$SECONDS" -lt "$end" ]; do
      if waits_for_lock "$p"; then
        kill -STOP "$p"
        stopped=1
        break
      fi
      pause 0.02
    done
    xdotool keyup s keyup ctrl
    [ -n "$stopped" ] && return 0
  done
  return 1
}
save_and_stop "$wid_a" "$pid_a" || fail "A's save was not seen waiting for the lock"
save_and_stop "$wid_b" "$pid_b" || fail "B's save was not seen waiting for the lock"
has_open "$pid_a" || fail "A's save stopped waiting before the lock was let go"
touch "$work/release"
wait "$locker" || fail "the locker failed"
forget "$locker"

# A goes on first and saves; B goes on only once A's title says it has.
kill -CONT "$pid_a"
wid=$wid_a
wait_for_title "$clean" 150 || fail "A, let go first, shows '$(title_of "$wid_a")'"
[ "$(sqlite3 "$project" "SELECT COUNT(*) FROM trucks")" = 2 ] || fail "the file does not hold A's save"
first_identity=$(sqlite3 "$project" "SELECT identity FROM trucks WHERE id=1")
kill -CONT "$pid_b"

question=""
for _ in $(seq 1 120); do
  question=$(xdotool search --name "^Replace project\?$" 2>/dev/null | head -n 1 || true)
  [ -n "$question" ] && break
  sleep 0.25
done
[ -n "$question" ] && cpu_check=0 shot question
[ -n "$question" ] || fail "B did not ask before replacing A's save (titles '$(title_of "$wid_a")', '$(title_of "$wid_b")')"
asker=$(xdotool getwindowpid "$question")
[ "$asker" = "$pid_b" ] || fail "the question belongs to process $asker, not to B ($pid_b)"
asked=$wid_b other=$wid_a
wid=$other
wait_for_title "$clean" 150 || fail "A, which saved first, shows '$(title_of "$other")'"
[ "$(sqlite3 "$project" "SELECT identity FROM trucks WHERE id=1")" = "$first_identity" ] ||
  fail "the file changed while B asked"

# No, then cancel the Save As dialog that follows: nothing more is written.
# Escape goes to the question once it has X's input focus.
activate "$question"
xdotool key --clearmodifiers Escape
wid=$asked
await_dialog 30 "$pid_b" "$question" || fail "No to the question showed no Save As dialog"
# Escape waits for the dialog to have drawn; then the dialog is gone, and
# the copy that asked has drawn what it shows after the cancel, before the
# file is read.
cpu_check=0 shot_until save_as_dialog picture_hash true "$dialog"
xdotool key --clearmodifiers Escape
wait_until '! xwininfo -id "$dialog" 2>/dev/null | grep -q IsViewable' "the Save As dialog stayed after Escape"
shot_until cancelled picture_hash true "$asked"
wait_for_title "$star" 150 || fail "the copy that asked shows '$(title_of "$asked")'"
[ "$(sqlite3 "$project" "SELECT identity FROM trucks WHERE id=1")" = "$first_identity" ] ||
  fail "the file changed after No"
[ -z "$(find "$work/docs" -name '*.tmp')" ] || fail "a temporary file was left behind"
echo "project race test passed: the copy of window $asked asked, the file kept the first save"
