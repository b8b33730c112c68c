# Shared by the end-to-end scripts: a private X server with a window manager,
# scratch preference folders, the program started in it, and helpers to wait
# for its window, give it the keyboard and answer the save dialog.
# A script sources this file after setting bin, work and any extra set-up,
# then calls start_session "$@".

fail() { echo "FAIL: $*" >&2; [ -f "$work/err.log" ] && sed 's/^/  program: /' "$work/err.log" >&2; exit 1; }

# Re-runs the calling script inside xvfb-run, then prepares the session.
start_session() {
  if [ "${E2E_INSIDE:-}" != 1 ]; then
    rm -rf "$work"
    mkdir -p "$work/home" "$work/docs"
    E2E_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x900x24" bash "$0" "$@"
  fi
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
  export LIBGL_ALWAYS_SOFTWARE=1
  # GTK's dialogs keep their settings in memory: no settings daemon runs here.
  export GSETTINGS_BACKEND=memory
  # The walkthrough invitation was answered before, so it is not in front of
  # the main window; a script that wants it sets E2E_INVITATION=1.
  if [ "${E2E_INVITATION:-}" != 1 ]; then
    mkdir -p "$XDG_CONFIG_HOME/Haulvane"
    printf 'offered\n' >"$XDG_CONFIG_HOME/Haulvane/tutorial-v1"
  fi
  # The GL driver and the X libraries keep allocations until exit; only the
  # headless suites check for leaks.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  trap 'kill $wm 2>/dev/null || true; [ -n "${pid:-}" ] && kill $pid 2>/dev/null || true' EXIT
  sleep 0.5
}

# Starts the program in the docs folder and waits until its window has drawn.
start_program() {
  (cd "$work/docs" && exec "$bin" "$@") >"$work/out.log" 2>"$work/err.log" &
  pid=$!
  wid=""
  for _ in $(seq 1 100); do
    wid=$(xdotool search --classname "^haulvane$" 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    kill -0 $pid 2>/dev/null || fail "the program ended before its window appeared"
    sleep 0.2
  done
  [ -n "$wid" ] || fail "no main window"
  for _ in $(seq 1 30); do
    sleep 0.5
    import -window root "$work/first.png"
    [ "$(convert "$work/first.png" -format %k info:)" -gt 8 ] && break
  done
  activate
}

activate() {
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
  sleep 0.3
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

# Ctrl+Shift+S, then types the path into the save dialog.
save_as() {
  local path=$1 dialog=""
  for attempt in 1 2 3; do
    xdotool key --clearmodifiers ctrl+shift+s
    for _ in $(seq 1 40); do
      active=$(xdotool getactivewindow 2>/dev/null || true)
      if [ -n "$active" ] && [ "$active" != "$wid" ]; then dialog=$active; break 2; fi
      sleep 0.25
    done
    kill -0 $pid 2>/dev/null || fail "the program ended instead of showing the save dialog"
    activate
  done
  [ -n "$dialog" ] || fail "no save dialog appeared after Ctrl+Shift+S"
  sleep 0.5
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 30 "$path"
  sleep 0.3
  xdotool key --clearmodifiers Return
  for _ in $(seq 1 50); do
    [ -f "$path" ] && break
    sleep 0.2
  done
  [ -f "$path" ] || fail "no $path after the save dialog"
  activate
}

# Counts pixels of one colour in a screenshot region: count_colour png WxH+X+Y "#rrggbb"
count_colour() {
  convert "$1" -crop "$2" +repage -fill black +opaque "$3" -fill white -opaque "$3" -format '%[fx:int(mean*w*h+0.5)]' info:
}
