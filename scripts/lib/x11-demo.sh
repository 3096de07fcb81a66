# shellcheck shell=bash disable=SC2154
# Sourced by the scripts that drive a program through real input (scripts/busprobe-demo,
# scripts/vrd-demo): the X server they run on and the window helpers. The sourcing script sets
# demo_name (the program's name in messages) and, on the program's end, work (its scratch
# folder, holding app.log) and app_pid.

demo_say() { echo "$demo_name-demo: $*" >&2; }
demo_fail() {
  demo_say "$*"
  [ -s "${work:-}/app.log" ] && sed "s/^/$demo_name: /" "$work/app.log" >&2
  exit 1
}

# The X display when there is one, else an Xvfb of our own that stops when the script exits.
# Xvfb names its display on -displayfd once it takes connections; a server that ends first
# lost the number to another one starting at the same moment, and the next number is tried.
demo_xvfb_pid=""
demo_stop_display() {
  if [ -n "$demo_xvfb_pid" ]; then
    kill "$demo_xvfb_pid" 2>/dev/null
    wait "$demo_xvfb_pid" 2>/dev/null
  fi
  return 0
}
demo_use_display() {
  trap demo_stop_display EXIT
  trap 'exit 130' INT TERM
  [ -n "${DISPLAY:-}" ] && return 0
  command -v Xvfb >/dev/null || demo_fail "Xvfb is missing (scripts/setup)"
  local number ready
  ready="$(mktemp "${TMPDIR:-/tmp}/aur-xvfb.XXXXXX")"
  for number in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
    Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp -displayfd 3 3>"$ready" >/dev/null 2>&1 &
    demo_xvfb_pid=$!
    for _ in $(seq 200); do
      [ -s "$ready" ] && break
      kill -0 "$demo_xvfb_pid" 2>/dev/null || break
      sleep 0.05
    done
    if [ -s "$ready" ] && kill -0 "$demo_xvfb_pid" 2>/dev/null; then
      rm -f "$ready"
      export DISPLAY=":$number"
      return 0
    fi
    demo_stop_display
    demo_xvfb_pid=""
    : >"$ready"
  done
  rm -f "$ready"
  demo_fail "no X server could be started (displays :90 to :140 are taken)"
}

# The shown top-level window whose title matches, once it is there within the tenths of a
# second given (200 by default); nothing when it did not come.
find_window() {
  local id
  for _ in $(seq "${2:-200}"); do
    id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$app_pid" 2>/dev/null || demo_fail "$demo_name ended while waiting for '$1'"
    sleep 0.1
  done
  return 1
}
window() {
  find_window "$1" || demo_fail "no window '$1' appeared"
}
gone() {
  for _ in $(seq 200); do
    [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null || true)" ] && return 0
    sleep 0.1
  done
  demo_fail "window '$1' did not close"
}
# Clicks at (x, y) of the window, negative values counting from its right or bottom edge.
click() {
  # shellcheck disable=SC2034 # SCREEN and WINDOW are set by the eval
  local X Y WIDTH HEIGHT SCREEN WINDOW x="$2" y="$3"
  eval "$(xdotool getwindowgeometry --shell "$1")"
  [ "$x" -lt 0 ] && x=$((WIDTH + x))
  [ "$y" -lt 0 ] && y=$((HEIGHT + y))
  xdotool mousemove $((X + x)) $((Y + y)) click 1
  sleep 0.3
}

# On the program's end: settings and the per-user runtime folder (single-instance locks, the
# discovery service's sockets) of this run only, so that neither the user's own settings nor a
# copy of the program the user has open meets the demo's.
demo_private_folders() {
  export HOME="$work/home"
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$HOME"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
}
