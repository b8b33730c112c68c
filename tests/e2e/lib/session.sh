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

# Re-runs the calling script inside xvfb-run, then prepares the session
# without a window manager. The scratch folder reaches the inner run as
# E2E_WORK, for scripts that make it up when none is given.
prepare_session() {
  if [ "${E2E_INSIDE:-}" != 1 ]; then
    rm -rf "$work"
    mkdir -p "$work/home" "$work/docs"
    E2E_INSIDE=1 E2E_WORK=$work exec xvfb-run -a -s "-screen 0 1280x900x24" bash "$0" "$@"
  fi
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
  trap end_session EXIT
}

# prepare_session, then a window manager for focus and close requests.
start_session() {
  prepare_session "$@"
  start_wm
}

start_wm() {
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  sleep 0.5
}

stop_wm() {
  kill $wm 2>/dev/null || true
  wait $wm 2>/dev/null || true
  wm=""
}

# The EXIT trap: ends the window manager and every program still running,
# with kill_signal (TERM unless the script sets it).
end_session() {
  [ -n "$wm" ] && kill $wm 2>/dev/null
  local p
  for p in "${pids[@]}"; do kill -"${kill_signal:-TERM}" "$p" 2>/dev/null || true; done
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
# take a while under the sanitizers. Keeps the last picture as NAME.png and
# its count in colours; the script decides whether a blank one fails.
#   wait_for_frame NAME [window to picture: the whole screen by default]
wait_for_frame() {
  local name=$1 source=${2:-root}
  colours=0
  for _ in $(seq 1 30); do
    sleep 0.5
    import -window "$source" "$work/$name.png"
    colours=$(convert "$work/$name.png" -format %k info:)
    [ "$colours" -gt 8 ] && break
  done
  true
}

# Starts the program in the docs folder and waits until its window has drawn.
start_program() {
  launch "$@"
  wait_for_window
  wait_for_frame first
  activate
}

# Gives window W (the program's by default) the keyboard.
activate() {
  local w=${1:-$wid}
  xdotool windowactivate --sync "$w" 2>/dev/null || xdotool windowfocus --sync "$w"
  sleep 0.3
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
  for _ in $(seq 1 50); do
    kill -0 "$p" 2>/dev/null || break
    sleep 0.2
  done
  kill -0 "$p" 2>/dev/null && fail "$who did not end after the close request"
  status=0
  wait "$p" || status=$?
  forget "$p"
  if [ "$p" = "${pid:-}" ]; then pid=""; fi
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

shot() { sleep "${2:-0.4}"; import -window root "$work/$1.png"; }

# Presses KEYS until a window other than the program's has the keyboard, up
# to TRIES times, giving the program the keyboard back between tries; sets
# dialog to that window, or to nothing. With a message, fails with it when
# the program has ended instead.
#   dialog_after KEYS TRIES [message if the program ended]
dialog_after() {
  local keys=$1 tries=$2 ended=${3:-} active
  dialog=""
  for _ in $(seq 1 "$tries"); do
    xdotool key --clearmodifiers "$keys"
    for _ in $(seq 1 40); do
      active=$(xdotool getactivewindow 2>/dev/null || true)
      if [ -n "$active" ] && [ "$active" != "$wid" ]; then dialog=$active; return 0; fi
      sleep 0.25
    done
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
  sleep 0.3
  xdotool key --clearmodifiers Return
}

# Ctrl+O until the open dialog has the keyboard, then types PATH into its
# location field; the caller presses Return.
type_into_open_dialog() {
  dialog_after ctrl+o 3
  [ -n "$dialog" ] || fail "no open dialog after Ctrl+O"
  sleep 0.5
  xdotool key --clearmodifiers ctrl+l
  xdotool type --delay 20 "$1"
  sleep 0.3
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
    sleep 0.5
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
  sleep 0.5
  answer_dialog "$path"
  wait_for_file "$path" || fail "no $path after the save dialog"
  activate
}

# Counts pixels of one colour in a screenshot region: count_colour png WxH+X+Y "#rrggbb"
count_colour() {
  convert "$1" -crop "$2" +repage -fill black +opaque "$3" -fill white -opaque "$3" -format '%[fx:int(mean*w*h+0.5)]' info:
}

# Prints the middle row of the lowest run of at least 12 rows that hold
# COLOUR ("#rrggbb", upper case) somewhere between columns X and X+WIDTH-1
# of a picture of window W, or nothing: the last control of that colour
# there, wherever the layout put it. A band rather than one column keeps a
# label's letters from breaking the run.
#   lowest_run_middle W X WIDTH COLOUR
lowest_run_middle() {
  local png="$work/locate.png"
  import -window "$1" "$png"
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
