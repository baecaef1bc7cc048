# shellcheck shell=bash
# Sourced by the Windows panel tests: a work folder, a private Xvfb display and a fresh Wine
# prefix, all gone when the test ends, and the waiting steps they share. The test sets wine_run
# and prefix (made afresh for it alone) before sourcing this.
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$wine_run" --stop "$prefix" || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Ends the test with the programs' output (every WORK/*.out).
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.out; do echo "--- $f" >&2; cat "$f" >&2; done
  exit 1
}

# Every step waits for what the programs show or record, never for a fixed time; the limits are
# generous, so a busy machine only makes a run slower.
step_limit=120
retry_until() {
  local deadline=$((SECONDS + step_limit))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}
wait_for_line() { retry_until grep -q "$2" "$1" 2>/dev/null; }

# A private Xvfb display of the size WxH, for this test and for Wine's own processes of the
# prefix (its desktop among them), which start with start_prefix; sets DISPLAY.
start_display() {
  exec {display_fd}< <(Xvfb -displayfd 1 -nolock -noreset -nolisten tcp -screen 0 "$1x24" 2>/dev/null & echo "pid $!")
  read -r _ xvfb_pid <&"$display_fd"
  pids+=("$xvfb_pid")
  read -r display_number <&"$display_fd"
  export DISPLAY=":$display_number"
}
start_prefix() { "$wine_run" --new-prefix "$prefix"; }

# The panel's shown window at least MIN_WIDTH x MIN_HEIGHT (the shadow band lies around the
# layout): sets window, X, Y, WIDTH, HEIGHT.
find_panel_window() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Palworld control panel$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    if ((WIDTH >= $1 && HEIGHT >= $2)); then
      window=$id
      return 0
    fi
  done
  return 1
}

# A picture FILE of the screen (cropped with the further `import` arguments) once two in a row
# are the same, so that no frame is caught half drawn.
still_shot() {
  local file=$1 previous= current
  shift
  for _ in $(seq 40); do
    import -display "$DISPLAY" -window root "$@" "$file"
    current=$(identify -format '%#' "$file")
    [[ "$current" == "$previous" ]] && return 0
    previous=$current
    sleep 0.1
  done
}
