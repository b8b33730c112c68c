#!/usr/bin/env bash
# End to end: Ctrl+Shift+S in the real program opens the GTK save dialog; a
# name typed there with another extension is saved as a .pack project file,
# the window title follows it, and the program then closes without a prompt.
#   save_as.sh <haulvane binary> <scratch folder>
set -euo pipefail
bin=$(realpath "$1")
work=$2
source "$(dirname "$0")/lib/session.sh"
start_session "$@"
skip_walkthrough
start_program

save_dialog
dialog_title=$(xdotool getwindowname "$dialog")
[ "$dialog_title" = "Save project" ] || fail "the save dialog is titled '$dialog_title'"
# The keys wait for the dialog to have drawn.
cpu_check=0 shot dialog

# The name field holds the proposed "Untitled.pack"; replace it with a full path.
answer_dialog "$work/docs/plan.txt"

target=$work/docs/plan.pack
wait_for_file "$target" || { grab root "$work/after.xwd"; keep_picture after; fail "no $target (files: $(ls -A "$work/docs"))"; }
[ ! -e "$work/docs/plan.txt" ] || fail "plan.txt was written instead of plan.pack"

app_id=$(sqlite3 "$target" "PRAGMA application_id;")
version=$(sqlite3 "$target" "PRAGMA user_version;")
[ "$app_id" = 1346454347 ] || fail "application_id is $app_id, not 0x5041434B"
[ "$version" = 8 ] || fail "user_version is $version, not 8"
packs=$(sqlite3 "$target" "SELECT name FROM packs;")
[ "$packs" = "Pack 1" ] || fail "packs in the file: $packs"
leftover=$(find "$work/docs" -name '*.tmp' | head -n 1)
[ -z "$leftover" ] || fail "a temporary file was left behind: $leftover"

wait_for_title "plan.pack — Haulvane" 25 || true
title=$(xdotool getwindowname "$wid")
[ "$title" = "plan.pack — Haulvane" ] || fail "title is '$title' after saving"

recent=$(sqlite3 "$XDG_DATA_HOME/Haulvane/application.sqlite3" "SELECT path FROM recent_projects;")
[ "$recent" = "$(realpath "$target")" ] || fail "recent projects hold '$recent'"

# Saved, so closing the window quits without asking.
close_window
[ "$status" = 0 ] || fail "exit status $status"
echo "save-as test passed: $target, application_id $app_id, user_version $version"
