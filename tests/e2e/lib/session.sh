# Shared by the end-to-end scripts: a private X server with a window manager,
# scratch preference folders, the program started in it, and helpers to wait
# for its window, give it the keyboard and answer the save dialog.
# A script sources this file after setting bin and work, then calls
# start_session "$@" (or prepare_session "$@" for one without a window
# manager), then start_program, or launch, wait_for_window, wait_for_frame
# and activate where it needs a variant of those steps.

# Every program started here: the EXIT trap ends those still running.
pids=()
wm=""
xserver=""

# Prints the message and the program's error output, then ends the script.
# A copy started with copy=TAG logs to err-TAG.log, shown under that name.
# Lines about dconf are GTK's noise when no settings daemon runs.
fail() {
  echo "FAIL: $*" >&2
  local log
  for log in "$work"/err.log "$work"/err-*.log; do
    [ -f "$log" ] || continue
    local tag=program
    [ "$log" = "$work/err.log" ] || tag=$(basename "$log")
    grep -v dconf "$log" | sed "s|^|  $tag: |" >&2 || true
  done
  exit 1
}

# Starts a private X server, then prepares the session without a window
# manager. The server picks a free display itself and names it once it
# takes clients (-displayfd): scripts started side by side never share one,
# as two that each looked for a free display before starting theirs could.
# Its clients are local ones only.
prepare_session() {
  rm -rf "$work"
  mkdir -p "$work/home" "$work/docs"
  trap end_session EXIT
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset 3>"$work/display" >"$work/x.log" 2>&1 &
  xserver=$!
  local end=$((SECONDS + 30))
  until [ "$(wc -l <"$work/display")" -ge 1 ]; do
    kill -0 "$xserver" 2>/dev/null || { cat "$work/x.log" >&2; fail "the X server did not start"; }
    [ "$SECONDS" -lt "$end" ] || fail "the X server named no display"
    sleep 0.1
  done
  export DISPLAY=:$(head -n 1 "$work/display")
  unset XAUTHORITY
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
  export LIBGL_ALWAYS_SOFTWARE=1
  # GTK's dialogs keep their settings in memory: no settings daemon or
  # accessibility bus runs here.
  export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GTK_A11Y=none
  # The walkthrough invitation was answered before, so it is not in front of
  # the main window; a script that wants it sets E2E_INVITATION=1.
  if [ "${E2E_INVITATION:-}" != 1 ]; then
    mkdir -p "$XDG_CONFIG_HOME/Haulvane"
    printf 'offered\n' >"$XDG_CONFIG_HOME/Haulvane/tutorial-v1"
  fi
  # The GL driver and the X libraries keep allocations until exit; only the
  # headless suites check for leaks.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
}

# prepare_session, then a window manager for focus and close requests.
start_session() {
  prepare_session "$@"
  start_wm
}

# Waits (about 30 seconds at most, for a machine busy with other sessions)
# until the window manager has started: it names itself on the screen early
# in its start, but a window mapped before it manages windows is adopted
# later at another place. Its start-up command runs once it is ready.
start_wm() {
  rm -f "$work/wm-ready"
  openbox --sm-disable --startup "touch $work/wm-ready" >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 1 150); do
    [ -e "$work/wm-ready" ] && return 0
    sleep 0.2
  done
  fail "the window manager did not start"
}

stop_wm() {
  kill $wm 2>/dev/null || true
  wait $wm 2>/dev/null || true
  wm=""
}

# The EXIT trap: ends the window manager and every program still running,
# with kill_signal (TERM unless the script sets it), then the X server. A
# program the script stopped takes the signal only once it goes on again,
# hence the CONT.
end_session() {
  [ -n "$wm" ] && kill $wm 2>/dev/null
  local p
  for p in "${pids[@]}"; do
    kill -"${kill_signal:-TERM}" "$p" 2>/dev/null || true
    kill -CONT "$p" 2>/dev/null || true
  done
  [ -n "$xserver" ] && kill "$xserver" 2>/dev/null
  true
}

# No walkthrough invitation in front of the main window.
skip_walkthrough() {
  mkdir -p "$XDG_CONFIG_HOME/Haulvane"
  printf 'offered\n' >"$XDG_CONFIG_HOME/Haulvane/tutorial-v1"
}

# Starts the program in the docs folder with the given options; sets pid.
# The windows of its class already there are noted, so that wait_for_window
# finds the new copy's. With copy=TAG its output goes to out-TAG.log and
# err-TAG.log instead of out.log and err.log.
launch() {
  local logs=${copy:+-$copy}
  known_windows=$(xdotool search --classname "^haulvane$" 2>/dev/null || true)
  (cd "$work/docs" && exec "$bin" "$@") >"$work/out$logs.log" 2>"$work/err$logs.log" &
  pid=$!
  pids+=("$pid")
}

# Waits for the window of the program just launched; sets wid.
#   wait_for_window [message if none appears] [message if the program ends first]
wait_for_window() {
  local none=${1:-no main window} ended=${2:-the program ended before its window appeared} w
  wid=""
  for _ in $(seq 1 100); do
    for w in $(xdotool search --classname "^haulvane$" 2>/dev/null || true); do
      grep -qxF "$w" <<<"$known_windows" || { wid=$w; break; }
    done
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || fail "$ended"
    sleep 0.2
  done
  [ -n "$wid" ] || fail "$none"
}

# Waits until a picture shows more than a few colours; the first frames may
# take a while under the sanitizers, hence a bound in seconds rather than in
# looks (about a minute, and three looks however slow each is). Keeps the
# last picture as NAME.png and its count in colours; the script decides
# whether a blank one fails.
#   wait_for_frame NAME [window to picture: the whole screen by default]
wait_for_frame() {
  local name=$1 source=${2:-root} end=$((SECONDS + 60)) looks=0
  colours=0
  while [ "$SECONDS" -lt "$end" ] || [ "$looks" -lt 3 ]; do
    looks=$((looks + 1))
    grab "$source" "$work/$name.xwd" && colours=$(convert "$work/$name.xwd" -format %k info:) || colours=0
    [ "$colours" -gt 8 ] && break
    sleep 0.5
  done
  keep_picture "$name"
  true
}

# Starts the program in the docs folder and waits until its window has drawn.
start_program() {
  launch "$@"
  wait_for_window
  wait_for_frame first
  activate
}

# Puts the program and a loop that never yields on one core: each frame
# comes late, and the keys of a burst reach the program between two frames.
# The loop, whose pid is in `busy`, ends after four minutes at the most; the
# caller's exit trap kills it sooner. It is no program of the session's: the
# waits for the program to settle count the CPU time of those.
share_core_with_busy_loop() {
  local core
  core=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
  taskset -a -pc "$core" "$pid" >/dev/null
  timeout 240 taskset -c "$core" yes >/dev/null &
  busy=$!
}

# start_program, then waits for the view to stand still (the camera may
# ease onto the truck at start); sets WIDTH and HEIGHT to the window's size
# and (cx, cy) to the middle of the 3D view (the side panel takes the right
# 340 points), where the camera frames the truck.
start_in_view() {
  start_program "$@"
  shot_until in_view picture_hash true "$wid"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  cx=$((WIDTH / 2 - 170))
  cy=$((HEIGHT / 2))
}

# Gives window W (the program's by default) the keyboard. The window
# manager marks the window active before X's input focus may have moved to
# it, and keys go where the focus is: the wait is for the focus (about two
# seconds at most; a window that never reports it still gets the keys the
# window manager sends it).
activate() {
  local w=${1:-$wid}
  xdotool windowactivate --sync "$w" 2>/dev/null || xdotool windowfocus --sync "$w"
  for _ in $(seq 1 40); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$w" ] && return 0
    sleep 0.05
  done
}

# Shows another program's window (an xmessage) at GEOMETRY and waits until
# it is mapped, since a window not yet on screen takes no focus; sets other
# to its process and other_wid to its window.
#   show_other_window GEOMETRY
show_other_window() {
  xmessage -geometry "$1" "another window" &
  other=$!
  pids+=("$other")
  other_wid=""
  for _ in $(seq 1 50); do
    other_wid=$(xdotool search --onlyvisible --classname "^xmessage$" 2>/dev/null | head -n 1 || true)
    [ -n "$other_wid" ] && return 0
    sleep 0.1
  done
  fail "the other window did not appear"
}

# Ends the program with a signal (TERM by default) and waits for it.
stop_program() {
  kill -"${1:-TERM}" $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  forget $pid
  pid=""
}

# Asks the window manager to close window W and waits for process P to end
# (the program's by default); sets status to its exit status.
#   close_window [W P [who, in the message if it does not end]]
close_window() {
  local w=${1:-$wid} p=${2:-$pid} who=${3:-the program}
  wmctrl -i -c "$w"
  wait_for_end "$p" "$who did not end after the close request"
  if [ "$p" = "${pid:-}" ]; then pid=""; fi
}

# Waits about ten seconds for process P to end, or fails with MESSAGE; sets
# status to its exit status.
#   wait_for_end P MESSAGE
wait_for_end() {
  local p=$1
  for _ in $(seq 1 50); do
    kill -0 "$p" 2>/dev/null || break
    sleep 0.2
  done
  kill -0 "$p" 2>/dev/null && fail "$2"
  status=0
  wait "$p" || status=$?
  forget "$p"
}

forget() {
  local p keep=()
  for p in "${pids[@]}"; do [ "$p" = "$1" ] || keep+=("$p"); done
  pids=("${keep[@]}")
}

# The window's top-left corner on the screen, in ORIGIN_X and ORIGIN_Y.
window_origin() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  ORIGIN_X=$X
  ORIGIN_Y=$Y
}

# Moves the pointer to window point (x, y) in a few small steps.
move_to() {
  window_origin
  local tx=$((ORIGIN_X + $1)) ty=$((ORIGIN_Y + $2))
  eval "$(xdotool getmouselocation --shell)"
  local sx=$X sy=$Y
  for i in 1 2 3 4; do
    xdotool mousemove $((sx + (tx - sx) * i / 4)) $((sy + (ty - sy) * i / 4))
    sleep 0.05
  done
  sleep 0.2
}

# Pictures are taken with xwd, which writes what the X server holds without
# encoding it: a look costs a few times less CPU than import's PNG, and on
# two busy cores a wait may need many looks. The picture a wait settles on
# is made a PNG once, for the checks that read it by name and for a person
# to look at.

# Takes a picture of SOURCE (root for the whole screen, or a window id) as
# FILE, an X window dump (.xwd, which ImageMagick reads by its extension).
#   grab SOURCE FILE
grab() {
  if [ "$1" = root ]; then xwd -root -silent >"$2"; else xwd -id "$1" -silent >"$2"; fi
}

# Makes the dump NAME.xwd the picture NAME.png, notes the dump's hash in
# NAME.sum (what shot_changed compares with) and removes the dump. A
# picture taken only to compare the next one with (a NAME ending in -from)
# keeps its hash alone: a PNG costs more than a look.
#   keep_picture NAME
keep_picture() {
  local dump=$work/$1.xwd
  [ -s "$dump" ] || return 0
  case $1 in *-from) ;; *) convert "$dump" "$work/$1.png" || true ;; esac
  picture_hash "$dump" >"$work/$1.sum"
  rm -f "$dump"
}

# The pixels of picture FILE as one hash: two pictures alike have the same.
# A dump is hashed whole, header and all: its header changes only with the
# window's title or place, which are changes of the program's too, and one
# process per look is what two busy cores can afford.
picture_hash() {
  case $1 in
    *.xwd)
      local sum
      sum=$(md5sum <"$1")
      echo "${sum%% *}"
      ;;
    *) identify -format '%#' "$1" ;;
  esac
}

# The CPU time (in clock ticks) the programs this script started have used
# so far. Two pictures alike prove nothing while a program is still drawing
# the next frame, which on two busy cores can take longer than the pause
# between two looks; a program that used no CPU between them has drawn
# nothing new (an idle window waits for input at no cost). While a GTK
# dialog is up, or an animation runs, the program keeps using CPU: pictures
# taken then say so with cpu_check=0, and two alike are enough.
programs_cpu() {
  local p total=0 stat fields
  [ "${cpu_check:-1}" = 1 ] || { echo 0; return; }
  for p in "${pids[@]}"; do
    read -r stat <"/proc/$p/stat" 2>/dev/null || continue
    read -r -a fields <<<"${stat##*) }"
    total=$((total + fields[11] + fields[12]))
  done
  echo "$total"
}

# Takes pictures as NAME.png (of the screen, or of window SOURCE) until
# MEASURE, a command given the picture's path, prints the same for two in a
# row, with no CPU used by the programs in between, and the shell
# expression EXPECT holds for that output, which it finds in seen: what it
# measures has come and stands still. Gives up after about 30 seconds (and
# three looks, however slow each is); seen then holds the last measure, and
# the caller's own check says what is wrong. Each look is noted in
# waits.log in the scratch folder, to show where a slow run spent its time.
#   shot_until NAME MEASURE EXPECT [SOURCE]
shot_until() {
  local dump=$work/$1.xwd measure=$2 expect=$3 source=${4:-root} last="" end=$((SECONDS + 30)) looks=0
  local cpu last_cpu="" start=$SECONDS
  while [ "$SECONDS" -lt "$end" ] || [ "$looks" -lt 3 ]; do
    looks=$((looks + 1))
    seen=""
    grab "$source" "$dump" && seen=$($measure "$dump") || true
    cpu=$(programs_cpu)
    echo "$1 look $looks at $((SECONDS - start)) s: cpu $cpu seen ${seen:0:40}" >>"$work/waits.log"
    if [ -n "$seen" ] && [ "$seen" = "$last" ] && [ "$cpu" = "$last_cpu" ] && eval "$expect"; then
      keep_picture "$1"
      return 0
    fi
    last=$seen last_cpu=$cpu
    sleep 0.25
  done
  keep_picture "$1"
  true
}

# A picture of the screen as NAME.png once two in a row are alike.
shot() { shot_until "$1" picture_hash true; }

# Takes pictures as NAME.png (of the screen, or of window SOURCE) until one
# differs from picture BEFORE (a name in the scratch folder, as shot keeps
# it) and the next is alike: what an input changes has been drawn. Gives up
# as shot_until does.
#   shot_changed NAME BEFORE [SOURCE]
shot_changed() {
  local before
  before=$(cat "$work/$2.sum" 2>/dev/null) || fail "no picture $2 taken by a wait to compare with"
  shot_until "$1" picture_hash '[ "$seen" != "$before" ]' "${3:-root}"
}

# Runs the command given (an input to the program) and waits until the
# programs have used CPU since, and then none for a moment: the program woke
# for the input, handled it, drew what it changed and waits for the next.
# For an input whose effect the next one needs: two inputs that reach the
# program within one frame are handled in the frame's order, not in theirs,
# two clicks there count as one, and a menu's item is there to click only
# once the menu is drawn. No picture is needed for that, which on two busy
# cores is what a wait can afford after every click. Fails with MESSAGE
# after about 30 seconds. Not while a GTK dialog is up, whose loop keeps
# using CPU.
#   input_handled MESSAGE COMMAND...
input_handled() {
  local message=$1 before now last end=$((SECONDS + 30))
  shift
  before=$(programs_cpu)
  "$@"
  last=$before
  while [ "$SECONDS" -lt "$end" ]; do
    sleep 0.3
    now=$(programs_cpu)
    [ "$now" != "$before" ] && [ "$now" = "$last" ] && return 0
    last=$now
  done
  fail "$message"
}

# Prints a window of process P (the program's by default) on the screen
# other than its main window and the windows named after P, or nothing: a
# dialog it shows. Whether the window manager has given the dialog the
# keyboard yet says nothing here; on busy cores a dialog may be mapped after
# the program's window got the keyboard back, and then never be active.
#   program_dialog [P [other windows of P]...]
program_dialog() {
  local p=${1:-$pid} w other mine
  shift || true
  for w in $(xdotool search --onlyvisible --pid "$p" 2>/dev/null || true); do
    mine=""
    for other in "$wid" "$@"; do [ "$w" = "$other" ] && mine=1; done
    [ -z "$mine" ] && { echo "$w"; return 0; }
  done
  return 0
}

# Waits up to SECONDS for a dialog as program_dialog finds one and gives it
# the keyboard; sets dialog to that window, or to nothing, and fails (returns
# 1) on nothing.
#   await_dialog SECONDS [P [other windows of P]...]
await_dialog() {
  local end=$((SECONDS + $1))
  shift
  while :; do
    dialog=$(program_dialog "$@")
    if [ -n "$dialog" ]; then
      activate "$dialog"
      return 0
    fi
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.25
  done
}

# Presses KEYS until the program shows a dialog, up to TRIES times, giving
# the program the keyboard back between tries, and gives the dialog the
# keyboard; sets dialog to that window, or to nothing. A dialog that an
# earlier press brought up late is the one asked for: the keys are not
# pressed again while one is up, or another would wait behind it. With a
# message, fails with it when the program has ended instead.
#   dialog_after KEYS TRIES [message if the program ended]
dialog_after() {
  local keys=$1 tries=$2 ended=${3:-}
  dialog=""
  for _ in $(seq 1 "$tries"); do
    [ -n "$(program_dialog)" ] || xdotool key --clearmodifiers "$keys"
    await_dialog 20 && return 0
    if [ -n "$ended" ]; then kill -0 $pid 2>/dev/null || fail "$ended"; fi
    activate
  done
}

# Ctrl+Shift+S until the save dialog has the keyboard.
save_dialog() {
  dialog_after ctrl+shift+s 3 "the program ended instead of showing the save dialog"
  [ -n "$dialog" ] || fail "no save dialog appeared after Ctrl+Shift+S"
}

# Replaces the name in the dialog's field with TEXT and confirms it.
answer_dialog() {
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 30 "$1"
  # A typist's pause before Return; GTK takes the keys in order, so nothing
  # of the dialog's is waited for.
  sleep 0.3
  xdotool key --clearmodifiers Return
}

# Ctrl+O until the open dialog has the keyboard, then types PATH into its
# location field; the caller presses Return.
type_into_open_dialog() {
  dialog_after ctrl+o 3
  [ -n "$dialog" ] || fail "no open dialog after Ctrl+O"
  # The dialog has the keyboard before it has drawn its widgets; keys typed
  # before that may be lost.
  cpu_check=0 shot_until open_dialog picture_hash true "$dialog"
  xdotool key --clearmodifiers ctrl+l
  xdotool type --delay 20 "$1"
  cpu_check=0 shot_changed open_typed open_dialog "$dialog"
}

# Opens the project at PATH through Ctrl+O and the open dialog and waits for
# the title to name it; a slow dialog that lost the typed path is closed and
# the whole sequence tried once more.
open_project() {
  local path=$1 title=$2
  for attempt in 1 2; do
    type_into_open_dialog "$path"
    xdotool key --clearmodifiers Return
    wait_for_title "$title" 75 && return 0
    kill -0 $pid 2>/dev/null || fail "the program ended while opening $path"
    active=$(xdotool getactivewindow 2>/dev/null || true)
    [ -n "$active" ] && [ "$active" != "$wid" ] && xdotool key --clearmodifiers Escape
    activate
  done
  return 1
}

# Succeeds once FILE exists, fails after about ten seconds.
wait_for_file() {
  for _ in $(seq 1 50); do
    [ -f "$1" ] && return 0
    sleep 0.2
  done
  return 1
}

# Succeeds once the window's title is TITLE, fails after TRIES looks
# (50 by default) SECONDS apart (0.2 by default).
wait_for_title() {
  for _ in $(seq 1 "${2:-50}"); do
    [ "$(xdotool getwindowname "$wid")" = "$1" ] && return 0
    sleep "${3:-0.2}"
  done
  return 1
}

# Ctrl+Shift+S, then types the path into the save dialog.
save_as() {
  local path=$1
  save_dialog
  # As in type_into_open_dialog: the keys wait for the dialog to have drawn.
  cpu_check=0 shot_until save_dialog picture_hash true "$dialog"
  answer_dialog "$path"
  wait_for_file "$path" || fail "no $path after the save dialog"
  activate
}

# Counts pixels of one colour in a screenshot region: count_colour png WxH+X+Y "#rrggbb"
count_colour() {
  convert "$1" -crop "$2" +repage -fill black +opaque "$3" -fill white -opaque "$3" -format '%[fx:int(mean*w*h+0.5)]' info:
}

# Moves to point (x, y) of window W in small steps, then in one jump, and
# clicks. The pointer rests there a moment first, at a hand's pace; the
# motion and the click reach the program in order, so nothing here waits
# for the program. Where the next input needs what the click does, the
# caller waits for it, or uses click_window_handled.
#   click_window W X Y
click_window() {
  approach_window "$@"
  xdotool click 1
}

# The pointer's way to a click: a few small steps, then a rest over the point.
#   approach_window W X Y
approach_window() {
  local w=$1 x=$2 y=$3
  for d in 12 8 4; do
    xdotool mousemove --window "$w" $((x - d)) $((y - d))
    sleep 0.05
  done
  xdotool mousemove --window "$w" "$x" "$y"
  sleep 0.3
}

# click_window, then waits until the program has handled the click (see
# input_handled).
#   click_window_handled W X Y
click_window_handled() {
  local x=$2 y=$3
  approach_window "$@"
  input_handled "the program did not settle after a click at ($x, $y) of window $1" xdotool click 1
}

# Clicks point (x, y) of the program's window: the pointer jumps near it and
# then moves there in small steps, as a hand would, and rests a moment
# before the click (a hand's pace, as in click_window).
#   hand_click X Y
hand_click() {
  hand_point "$1" "$2"
  xdotool click 1
}

# hand_click, then waits until the program has handled the click (see
# input_handled).
#   hand_click_handled X Y
hand_click_handled() {
  hand_point "$1" "$2"
  input_handled "the program did not settle after a click at ($1, $2)" xdotool click 1
}

hand_point() {
  xdotool mousemove --window "$wid" $(($1 - 6)) $(($2 - 6))
  sleep 0.1
  for _ in 1 2 3 4 5 6; do xdotool mousemove_relative 1 1; sleep 0.03; done
  sleep 0.2
}

# Waits until the shell expression in $1 holds, or fails with $2 after
# about 30 seconds (and three looks). The bound is in seconds, as for the
# pictures: an expression that takes a picture costs more on two busy cores,
# and a bound in looks would then stretch or shrink with its cost.
wait_until() {
  local end=$((SECONDS + 30)) looks=0
  while [ "$SECONDS" -lt "$end" ] || [ "$looks" -lt 3 ]; do
    looks=$((looks + 1))
    eval "$1" && return 0
    sleep 0.25
  done
  fail "$2"
}

# For the scripts that run several copies of the program on one application
# database, whose path they keep in db.

# The libraries' names in the order they were stored, joined by "|".
library_names() { sqlite3 "$db" "SELECT group_concat(name, '|') FROM (SELECT name FROM libraries ORDER BY id)"; }

# The name of the library stored first.
first_name() { sqlite3 "$db" "SELECT name FROM libraries ORDER BY id LIMIT 1"; }

# The number of cases in the library named NAME.
library_rows() { sqlite3 "$db" "SELECT COUNT(*) FROM cases WHERE library_id=(SELECT id FROM libraries WHERE name='$1')"; }

# Starts copy TAG with the given options and waits until its window has
# drawn; sets pid and wid.
#   start_copy TAG [options]
start_copy() {
  local tag=$1
  shift
  copy=$tag launch "$@"
  wait_for_window "no window of copy $tag" "copy $tag ended before its window appeared"
  wait_for_frame "start-$tag" "$wid"
}

# Closes copy TAG's window W and fails unless process P ends with status 0.
#   quit_copy W P TAG
quit_copy() {
  close_window "$1" "$2" "copy $3"
  [ "$status" = 0 ] || fail "copy $3 ended with status $status"
}

# In window W (1280 x 800), opens the Case libraries menu and clicks its
# item at (x, y).
#   library_menu W X Y
library_menu() {
  local w=$1
  click_window_handled "$w" 279 14
  click_window_handled "$w" "$2" "$3"
}

# Gives window W the keyboard, then clicks the Case libraries menu's item at
# (x, y).
#   open_library_item W X Y
open_library_item() {
  activate "$1"
  library_menu "$@"
}

# The colour of the library editor's buttons while the pointer is not over
# them.
library_button_colour="#4C566A"

# Clicks the library editor's "Save library" in window W: the lowest button
# at the editor's left edge, wherever the editor's height puts it. On a
# loaded machine the editor may be drawn a few frames after the click that
# opened it, so the button is looked for until it shows.
#   click_save_library W
click_save_library() {
  local w=$1 y=""
  wait_until 'y=$(lowest_run_middle "$w" 18 13 "$library_button_colour"); [ -n "$y" ]' \
    "no Save library button in the editor"
  click_window "$w" 72 "$y"
}

# Clicks the text field at (x, y) of window W, selects what it holds and
# types TEXT over it. Each key is held over a few frames: the GUI reads key
# states once a frame, so a press and release in between would be lost.
# The keys wait for the click to have made the field the one that edits,
# and the return for the typed text to be handled.
#   type_into_field W TEXT X Y
type_into_field() {
  local w=$1 text=$2
  click_window_handled "$w" "$3" "$4"
  xdotool keydown ctrl
  sleep 0.3
  xdotool keydown a
  sleep 0.3
  xdotool keyup a
  sleep 0.2
  xdotool keyup ctrl
  input_handled "the program did not settle after typing \"$text\"" xdotool type --delay 40 "$text"
}

# "x y count" of the pixels of exactly one colour in a screenshot: their
# centroid and number (mask.png in the scratch folder keeps them). The mask
# is squeezed into one row and one column, whose means count the pixels of
# each column and row: one pass, where ImageMagick's moments take seconds
# of CPU for statistics nobody reads.
#   pixels_of PICTURE "#rrggbb"
pixels_of() {
  convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -write "$work/mask.png" \
    \( +clone -scale 'x1!' \) \( -clone 0 -scale '1x!' \) -delete 0 -depth 16 txt:- | awk '
    /^#/ { n++; split($5, size, ","); if (n == 1) w = size[1]; else h = size[2]; next }
    { split($1, at, /[,:]/); split($2, v, /[(,)]/)
      if (v[2] > 0) { if (n == 1) column[at[1]] = v[2]; else row[at[2]] = v[2] } }
    END {
      for (x in column) { c = int(column[x] * h / 65535 + 0.5); count += c; sx += x * c }
      for (y in row) sy += y * int(row[y] * w / 65535 + 0.5)
      if (count == 0) print "0 0 0"; else printf "%.2f %.2f %d\n", sx / count, sy / count, count
    }'
}

# Takes pictures of the screen as NAME.png until two in a row hold more than
# MIN pixels of COLOUR in the same place (so a view still moving is not
# measured), or fails with MESSAGE after about 30 seconds (and three looks);
# sets at_x, at_y and at_count to the centroid and number of those pixels in
# the last picture.
#   wait_for_pixels NAME COLOUR MIN MESSAGE
wait_for_pixels() {
  local name=$1 colour=$2 min=$3 last="" end=$((SECONDS + 30)) looks=0 now
  while [ "$SECONDS" -lt "$end" ] || [ "$looks" -lt 3 ]; do
    looks=$((looks + 1))
    at_x=0 at_y=0 at_count=0
    grab root "$work/$name.xwd" && read -r at_x at_y at_count <<<"$(pixels_of "$work/$name.xwd" "$colour")"
    # As in shot_until, alike twice with no CPU used by the programs between.
    now="$at_x $at_y $at_count $(programs_cpu)"
    if [ "$at_count" -gt "$min" ]; then
      if [ "$last" = "$now" ]; then
        keep_picture "$name"
        return 0
      fi
      last=$now
    fi
    sleep 0.25
  done
  keep_picture "$name"
  fail "$4 ($at_count pixels of $colour)"
}

# Opens project DOC through the open dialog, fails unless the window's title
# then is TITLE, and gives the program the keyboard back.
#   open_project_or_fail DOC TITLE
open_project_or_fail() {
  open_project "$1" "$2" || true
  [ "$(xdotool getwindowname "$wid")" = "$2" ] || fail "the project did not open (title: $(xdotool getwindowname "$wid"))"
  activate
}

# Ctrl+S, then waits for the title to lose its unsaved mark (TITLE is the
# title without it). A title that had no mark yet, because the program has
# not seen the change before the key, says nothing: the caller reads the
# file with output_until.
#   save_project TITLE
save_project() {
  xdotool key --clearmodifiers ctrl+s
  wait_for_title "$1" || true
}

# Runs COMMAND until the shell expression EXPECT holds for what it prints,
# which EXPECT finds in seen, a quarter of a second apart for about 30
# seconds (and three times) as wait_until: a file the program writes on a
# key may not hold the change yet. seen then holds the last output, and the
# caller's own check says what is wrong.
#   output_until EXPECT COMMAND...
output_until() {
  local expect=$1 end=$((SECONDS + 30)) looks=0
  shift
  while [ "$SECONDS" -lt "$end" ] || [ "$looks" -lt 3 ]; do
    looks=$((looks + 1))
    seen=$("$@" 2>/dev/null) || seen=""
    eval "$expect" && return 0
    sleep 0.25
  done
  true
}

# Clicks screen point (x, y), which may be a fraction.
#   click_screen X Y
click_screen() {
  xdotool mousemove --sync "$(printf %.0f "$1")" "$(printf %.0f "$2")"
  sleep 0.3
  xdotool click 1
}

# Presses the left button at screen point (x, y) and drags DISTANCE points
# in eight steps straight away from point (cx, cy), then lets go; pictures
# of the screen during the drag and after it stay as dragging.png and
# dragged.png. The press waits for the program to have handled the move
# onto the point, and the motion for the press: the program takes what is
# under the pointer where the frame that sees the press finds it.
#   drag_away X Y CX CY DISTANCE
drag_away() {
  local hx=$1 hy=$2 steps_x steps_y
  read -r steps_x steps_y <<<"$(awk -v hx="$hx" -v hy="$hy" -v cx="$3" -v cy="$4" -v d="$5" \
    'BEGIN { dx = hx - cx; dy = hy - cy; l = sqrt(dx*dx + dy*dy); printf "%.3f %.3f\n", dx / l * d / 8, dy / l * d / 8 }')"
  drag_step() {
    xdotool mousemove --sync "$(awk -v p="$hx" -v s="$steps_x" -v i="$1" 'BEGIN { printf "%.0f", p + s * i }')" \
      "$(awk -v p="$hy" -v s="$steps_y" -v i="$1" 'BEGIN { printf "%.0f", p + s * i }')"
  }
  input_handled "the program did not settle after the pointer reached ($hx, $hy)" \
    xdotool mousemove --sync "$(printf %.0f "$hx")" "$(printf %.0f "$hy")"
  input_handled "the program did not settle after the press at ($hx, $hy)" xdotool mousedown 1
  for i in $(seq 1 8); do
    drag_step "$i"
    sleep 0.05
  done
  shot dragging
  xdotool mouseup 1
  shot dragged
}

# Writes project file DOC in the format of version 8 with one pack,
# "Pack 1", and empty tables, then runs the SQL on standard input in it
# (the trucks and cases of the scene).
#   write_pack DOC <<'SQL' ... SQL
write_pack() {
  {
    cat <<'SQL'
PRAGMA application_id=1346454347;
PRAGMA user_version=8;
CREATE TABLE packs (id INTEGER PRIMARY KEY, name TEXT NOT NULL CHECK(length(trim(name)) > 0));
INSERT INTO packs VALUES(0,'Pack 1');
CREATE TABLE trucks (id INTEGER NOT NULL, name TEXT NOT NULL, x REAL NOT NULL, y REAL NOT NULL, z REAL NOT NULL, pack_id INTEGER NOT NULL REFERENCES packs(id), width REAL NOT NULL DEFAULT 2.4 CHECK(width BETWEEN 0.5 AND 5.0), length REAL NOT NULL DEFAULT 13.58 CHECK(length BETWEEN 1.0 AND 30.0), height REAL NOT NULL DEFAULT 2.936 CHECK(height BETWEEN 0.5 AND 5.0), identity TEXT NOT NULL DEFAULT '', PRIMARY KEY(pack_id,id));
CREATE TABLE cases (id INTEGER NOT NULL, placed INTEGER NOT NULL CHECK(placed IN (0,1)), group_id TEXT, preset_name TEXT, category TEXT NOT NULL, width REAL NOT NULL CHECK(width > 0), depth REAL NOT NULL CHECK(depth > 0), height REAL NOT NULL CHECK(height > 0), tipped INTEGER NOT NULL CHECK(tipped IN (0,1)), start_tipped INTEGER NOT NULL CHECK(start_tipped IN (0,1)), casters INTEGER NOT NULL CHECK(casters IN (0,1)), colour TEXT NOT NULL, x REAL NOT NULL, y REAL NOT NULL, z REAL NOT NULL, rotation_x REAL NOT NULL DEFAULT 0, rotation_y REAL NOT NULL DEFAULT 0, rotation_z REAL NOT NULL DEFAULT 0, rotation_w REAL NOT NULL DEFAULT 1, pack_id INTEGER NOT NULL REFERENCES packs(id), model INTEGER NOT NULL DEFAULT 0 CHECK(model BETWEEN 0 AND 4), PRIMARY KEY(pack_id,id));
CREATE TABLE bars (id INTEGER NOT NULL, truck_id INTEGER NOT NULL, track INTEGER NOT NULL CHECK(track >= 0), slot INTEGER NOT NULL CHECK(slot >= 0), pack_id INTEGER NOT NULL REFERENCES packs(id), PRIMARY KEY(pack_id,id), FOREIGN KEY(pack_id,truck_id) REFERENCES trucks(pack_id,id));
CREATE UNIQUE INDEX truck_identity_per_pack ON trucks(pack_id, identity);
SQL
    cat
  } | sqlite3 "$1"
}

# Prints the middle row of the lowest run of at least 12 rows that hold
# COLOUR ("#rrggbb", upper case) somewhere between columns X and X+WIDTH-1
# of a picture of window W, or nothing: the last control of that colour
# there, wherever the layout put it. A band rather than one column keeps a
# label's letters from breaking the run.
#   lowest_run_middle W X WIDTH COLOUR
lowest_run_middle() {
  local png="$work/locate.xwd"
  grab "$1" "$png"
  convert "$png" -crop "${3}x100000+$2+0" +repage -depth 8 txt:- | awk -v c="$4" '
    NR > 1 { split($1, a, /[,:]/); if ($3 == c) hit[a[2] + 0] = 1; if (a[2] + 0 > rows) rows = a[2] + 0 }
    END {
      b = -1; start = -1
      for (y = 0; y <= rows + 1; y++) {
        if (y in hit) { if (start < 0) start = y; last = y }
        else { if (start >= 0 && last - start + 1 >= 12) { b = start; e = last } start = -1 }
      }
      if (b >= 0) print int((b + e) / 2)
    }'
}
