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

# Window-relative places of the widgets at 1280 x 800. The editor is
# centred and keeps its size whatever the library holds: the name field is
# in the same place with the starter's 61 rows and for a new library without
# rows.
item_view_edit=(300 42)
item_new=(300 64)
field_name=(690 79)

wait_for_names() {
  local want=$1
  wait_until '[ "$(library_names)" = "$want" ]' "the libraries in the database are not '$want'"
}

start_copy a
pid_a=$pid wid_a=$wid
wait_for_names "Generic Starter Library"
start_copy b
pid_b=$pid wid_b=$wid

# B adds a library of its own.
open_library_item "$wid_b" "${item_new[@]}"
type_into_field "$wid_b" "Second copy kit" "${field_name[@]}"
shot_until new-b picture_hash true "$wid_b"
click_save_library "$wid_b"
wait_for_names "Generic Starter Library|Second copy kit"

# A, started before that, edits its current library: the starter's rows.
open_library_item "$wid_a" "${item_view_edit[@]}"
shot_until editor picture_hash true "$wid_a"
colours=$(convert "$work/editor.png" -format %k info:)
[ "$colours" -gt 8 ] || fail "the editor screenshot looks blank ($colours colours)"
type_into_field "$wid_a" "Tour Kit" "${field_name[@]}"
shot_until renamed picture_hash true "$wid_a"
click_save_library "$wid_a"
wait_for_names "Tour Kit|Second copy kit"
[ "$(library_rows "Tour Kit")" = 61 ] ||
  fail "the renamed library lost its rows"

# Quitting either copy keeps the other's library.
quit_copy "$wid_a" "$pid_a" a
wait_for_names "Tour Kit|Second copy kit"
quit_copy "$wid_b" "$pid_b" b
wait_for_names "Tour Kit|Second copy kit"

# A copy started for the walkthrough adds the starter library, which only its
# exit saves. While another connection holds the database past the busy
# timeout, the close request leaves it open with the error; the next one
# saves and ends it. The other connection holds the lock until the script
# has seen the error and tells it to let go (or, should the script be gone,
# for two minutes at most).
start_copy c --tutorial-first-launch
pid_c=$pid wid_c=$wid
python3 -c '
import os, sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN EXCLUSIVE")
open(sys.argv[2], "w").close()
for _ in range(1200):
    if os.path.exists(sys.argv[3]):
        break
    time.sleep(0.1)
db.execute("ROLLBACK")
' "$db" "$work/locked" "$work/release" &
locker=$!
pids+=("$locker")
wait_until '[ -e "$work/locked" ]' "the database could not be locked"
wmctrl -i -c "$wid_c"
wait_until 'grep -q "Cannot save case libraries: database is locked" "$work/err-c.log"' \
  "copy c logged no failed library save"
kill -0 "$pid_c" 2>/dev/null || fail "copy c ended although its library changes could not be saved"
shot_until exit-refused picture_hash true "$wid_c"
touch "$work/release"
wait "$locker" || fail "the locker failed"
forget "$locker"
quit_copy "$wid_c" "$pid_c" c
wait_for_names "Tour Kit|Second copy kit|Generic Starter Library"
echo "library editor test passed: $(library_names)"
