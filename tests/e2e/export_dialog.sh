#!/usr/bin/env bash
# End to end: the Export PDF dialog at a true scale, 1:50 on A4 (the
# settings' defaults for a new export), in the real 1280 x 800 window under a
# window manager. The dialog opens with Ctrl+Shift+E; its Export button is
# inside the window without any scrolling of the dialog, a click on it by
# the pointer writes the PDF named in the path field, and the dialog closes.
#   export_dialog.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
mkdir -p "$XDG_CONFIG_HOME/Haulvane"
printf '{"page":"A4","scale":"1:50"}\n' >"$XDG_CONFIG_HOME/Haulvane/settings.json"
start_program

# Pictures of the window, once two in a row are alike.
wshot() { shot_until "$1" picture_hash true "$wid"; }
pixel() { convert "$work/$1.png" -format "%[pixel:p{$2,$3}]" info:; }
# The colour at (640, 20), where the dialog's backdrop dims the window.
dimmed() { convert "$1" -format "%[pixel:p{640,20}]" info:; }

wshot before
xdotool key --clearmodifiers ctrl+shift+e
shot_until dialog dimmed '[ "$seen" != "$(pixel before 640 20)" ]' "$wid"
[ "$(pixel dialog 640 20)" != "$(pixel before 640 20)" ] || fail "Ctrl+Shift+E showed no dialog over the window"

# The dialog is 932 points wide, centred: x 182 lies in its left margin,
# where only its fill and the separator are painted. Its bottom edge is
# where that fill ends.
edge=$(python3 - "$work/dialog.png" <<'PY'
import subprocess, sys
out = subprocess.run(["convert", sys.argv[1], "-crop", "1x800+182+0", "+repage", "-depth", "8", "rgb:-"],
                     capture_output=True, check=True).stdout
px = [out[i:i + 3] for i in range(0, len(out), 3)]
fill = px[400]
# The last row of the fill: the separator above the buttons crosses the
# margin too, the backdrop below the dialog is of other colours.
print(max(y for y in range(400, len(px)) if all(abs(a - b) <= 2 for a, b in zip(px[y], fill))))
PY
)
[ "$edge" -lt 799 ] || fail "the dialog reaches the window's bottom edge (its last row is at $edge)"

target=$work/docs/truck-1to50.pdf
# The path field (in window points): above the message line, the separator
# and the buttons.
hand_click_handled 400 $((edge - 16 - 28 - 8 - 1 - 8 - 16 - 8 - 14))
# Ctrl is held over a few frames, so the frame that sees A sees it held,
# and let go a few frames before the path is typed: the GUI reads key
# states once a frame.
xdotool keydown ctrl
sleep 0.3
xdotool key a
sleep 0.3
xdotool keyup ctrl
sleep 0.3
xdotool type --delay 20 "$target"
wshot typed
hand_click 220 $((edge - 16 - 14))   # Export
wait_for_file "$target" || fail "no PDF was written to $target (the dialog ends at y $edge)"
shot_until after dimmed '[ "$seen" = "$(pixel before 640 20)" ]' "$wid"
head -c 9 "$target" | grep -q '%PDF-1.4' || fail "$target is not a PDF"
pdfinfo "$target" >/dev/null 2>&1 || fail "pdfinfo cannot read $target"
[ "$(pixel after 640 20)" = "$(pixel before 640 20)" ] || fail "the dialog is still shown after the export"
echo "export dialog test passed: the dialog ends at y $edge, $(stat -c %s "$target") bytes written"
