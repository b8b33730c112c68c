#!/usr/bin/env bash
# End to end: the inventory editor in the real window under Xvfb. Opens
# Inventory > Edit case inventory..., adds three cases of the starter library,
# saves them and checks that Pack mode then offers waiting cases (the side
# panel shows its search field instead of "All inventory placed."); opens the
# editor again on those cases and exports them, and Python's csv module reads
# the file back: the header and one record per row.
#   inventory_editor.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$1
work=$2

if [ "${3:-}" != "--inside" ]; then
  rm -rf "$work"
  mkdir -p "$work/home"
  exec xvfb-run -a -s "-screen 0 1280x900x24" bash "$0" "$bin" "$work" --inside
fi

fail() { echo "FAIL: $*" >&2; [ -f "$work/err.log" ] && grep -v dconf "$work/err.log" | sed 's/^/  program: /' >&2; exit 1; }

export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
export LIBGL_ALWAYS_SOFTWARE=1
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
# No walkthrough invitation in front of the main window.
mkdir -p "$XDG_CONFIG_HOME/Haulvane"
printf 'offered\n' >"$XDG_CONFIG_HOME/Haulvane/tutorial-v1"

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true; [ -n "${pid:-}" ] && kill -KILL $pid 2>/dev/null || true' EXIT
sleep 0.5

"$bin" >"$work/out.log" 2>"$work/err.log" &
pid=$!

wid=""
for _ in $(seq 1 100); do
  wid=$(xdotool search --classname "^haulvane$" 2>/dev/null | head -n 1 || true)
  [ -n "$wid" ] && break
  kill -0 $pid 2>/dev/null || fail "the program ended before its window appeared"
  sleep 0.2
done
[ -n "$wid" ] || fail "no main window"
xdotool windowfocus "$wid" 2>/dev/null || true
sleep 1.5

# Points are in the window's own coordinates (1280 x 800). The pointer jumps
# near the target and then moves there in small steps, as a hand would.
click_at() {
  xdotool mousemove --window "$wid" $(( $1 - 6 )) $(( $2 - 6 ))
  sleep 0.1
  for _ in 1 2 3 4 5 6; do xdotool mousemove_relative 1 1; sleep 0.03; done
  sleep 0.2
  xdotool click 1
  sleep 0.5
}
shot() { sleep 0.3; import -window "$wid" "$work/$1.png"; }
pixel() { convert "$work/$1.png" -format "%[pixel:p{$2,$3}]" info:; }
open_editor() { click_at 375 14; click_at 420 38; }

# The side panel's search field under the "Cases" heading, where Pack mode
# shows "All inventory placed." while nothing waits.
field_x=1200 field_y=437
shot plan
click_at 508 57   # Pack
shot pack_empty
click_at 431 57   # Plan
[ "$(pixel plan $field_x $field_y)" != "$(pixel pack_empty $field_x $field_y)" ] ||
  fail "Pack mode with nothing waiting still shows the search field"

open_editor
shot editor
[ "$(pixel editor 640 20)" != "$(pixel plan 640 20)" ] || fail "the editor did not dim the window"
click_at 1040 282   # opens the first category of the starter library
click_at 1100 315
click_at 1100 351
click_at 1100 387
shot editor_filled
click_at 84 708     # Save inventory
shot saved
name=$(xdotool getwindowname "$wid")
case "$name" in *"*"*) ;; *) fail "saving the inventory left the document unmodified ('$name')" ;; esac

click_at 508 57   # Pack
shot pack_filled
[ "$(pixel pack_filled $field_x $field_y)" = "$(pixel plan $field_x $field_y)" ] ||
  fail "Pack mode shows no waiting cases after the inventory was saved"

# The saved cases come back as the editor's rows, and export as CSV.
open_editor
click_at 194 130   # Export CSV...
sleep 1.5
xdotool key ctrl+a
xdotool type --delay 20 "$work/stock"
xdotool key Return
sleep 1.5
shot exported
[ -f "$work/stock.csv" ] || fail "no stock.csv was written"
python3 - "$work/stock.csv" <<'PY' || fail "the exported CSV does not read back"
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f))
header = "name,category,quantity,width,depth,height,colour,start_tipped,casters,model".split(",")
assert rows[0] == header, rows[0]
records = rows[1:]
assert len(records) == 3, records
for r in records:
    assert len(r) == len(header), r
    assert r[2] == "1", r
    assert r[0], r
assert len({r[0] for r in records}) == 3, records
print("csv:", len(records), "records")
PY

# The document has unsaved changes now, so a close request would wait for
# the "Save changes?" prompt; nothing of it is needed any more.
kill -KILL $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
pid=""
echo "inventory editor test passed"
