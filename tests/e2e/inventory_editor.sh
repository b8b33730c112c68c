#!/usr/bin/env bash
# End to end: the inventory editor in the real window under Xvfb. Opens
# Inventory > Edit case inventory..., adds three cases of the starter library,
# saves them and checks that Pack mode then offers waiting cases (the side
# panel shows its search field instead of "All inventory placed."); opens the
# editor again on those cases and exports them, and Python's csv module reads
# the file back: the header and one record per row. An export onto an
# existing file asks "Replace file?", and No keeps that file byte for byte.
#   inventory_editor.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
# The program ends with unsaved changes, which a polite signal would only
# answer with the "Save changes?" prompt.
kill_signal=KILL
start_session "$@"
start_program

# Points are in the window's own coordinates (1280 x 800). Pictures of the
# window are taken once two in a row are alike.
wshot() { shot_until "$1" picture_hash true "$wid"; }
pixel() { convert "$work/$1.png" -format "%[pixel:p{$2,$3}]" info:; }
open_editor() { hand_click_handled 375 14; hand_click_handled 420 38; }

# The side panel's search field under the "Cases" heading, where Pack mode
# shows "All inventory placed." while nothing waits.
field_x=1200 field_y=437
# "field|Pack button|dim" colours of a picture: the search field's place,
# the Pack button's fill (its own colour while Pack mode is on), and (640, 20),
# which the editor's backdrop dims.
marks() {
  convert "$1" -format "%[pixel:p{$field_x,$field_y}]|%[pixel:p{490,57}]|%[pixel:p{640,20}]" info:
}
wshot plan
hand_click 508 57   # Pack
shot_until pack_empty marks '[ "${seen%%|*}" != "$(pixel plan $field_x $field_y)" ]' "$wid"
hand_click_handled 431 57   # Plan
[ "$(pixel plan $field_x $field_y)" != "$(pixel pack_empty $field_x $field_y)" ] ||
  fail "Pack mode with nothing waiting still shows the search field"

open_editor
shot_until editor marks '[ "${seen##*|}" != "$(pixel plan 640 20)" ]' "$wid"
[ "$(pixel editor 640 20)" != "$(pixel plan 640 20)" ] || fail "the editor did not dim the window"
hand_click_handled 1040 282   # opens the first category of the starter library
hand_click_handled 1100 315
hand_click_handled 1100 351
hand_click_handled 1100 387
wshot editor_filled
hand_click 84 708     # Save inventory
wait_until 'case "$(xdotool getwindowname "$wid")" in *"*"*) true ;; *) false ;; esac' \
  "saving the inventory left the document unmodified ('$(xdotool getwindowname "$wid")')"
wshot saved

hand_click 508 57   # Pack
pack_on='IFS="|" read -r f b _ <<<"$seen"; [ "$b" != "$(pixel plan 490 57)" ]'
shot_until pack_filled marks "$pack_on"' && [ "$f" = "$(pixel plan $field_x $field_y)" ]' "$wid"
[ "$(pixel pack_filled $field_x $field_y)" = "$(pixel plan $field_x $field_y)" ] ||
  fail "Pack mode shows no waiting cases after the inventory was saved"

# The saved cases come back as the editor's rows, and export as CSV.
open_editor
hand_click 194 130   # Export CSV...
await_dialog 30 || fail "no export dialog appeared"
cpu_check=0 shot export_dialog
xdotool key ctrl+a
xdotool type --delay 20 "$work/stock"
xdotool key Return
wait_for_file "$work/stock.csv" || fail "no stock.csv was written"
wshot exported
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

# Onto an existing file the dialog hands the name back at once; the export
# asks before replacing it, and No keeps the file byte for byte.
printf 'MY MASTER LIST\r\nRack,Audio,4\r\n' >"$work/master.csv"
cp "$work/master.csv" "$work/master.before"
activate
hand_click 194 130   # Export CSV...
await_dialog 30 || fail "no export dialog appeared the second time"
cpu_check=0 shot export_again
answer_dialog "$work/master.csv"
dialog=""
for _ in $(seq 1 120); do
  dialog=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Replace file\?$' 2>/dev/null | head -n 1 || true)
  [ -n "$dialog" ] && break
  sleep 0.25
done
[ -n "$dialog" ] || fail "the export replaced $work/master.csv without asking"
activate "$dialog"
cpu_check=0 shot_until replace_question picture_hash true "$dialog"
xdotool key --clearmodifiers alt+n
wait_until '! xwininfo -id "$dialog" 2>/dev/null | grep -q IsViewable' "the question stayed after No"
activate
wshot kept
cmp "$work/master.csv" "$work/master.before" || fail "No to 'Replace file?' changed $work/master.csv"

# The document has unsaved changes now, so a close request would wait for
# the "Save changes?" prompt; nothing of it is needed any more.
stop_program KILL
echo "inventory editor test passed"
