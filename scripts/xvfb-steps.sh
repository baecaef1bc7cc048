# shellcheck shell=bash
# Sourced by the scripts that drive the panel on a private Xvfb display (signin-on-xvfb, the
# Windows panel tests): a work folder and the processes to end with it, all gone when the script
# ends, a Wine prefix when there is one (kept if the script failed), and the steps they share.
# Set `out` (the pictures' folder) and, for Wine, `wine_run` and `prefix` before using them.
#
# Every step waits for what the programs show or record, never for a fixed time; the limits are
# generous, so a busy machine only makes a run slower.
work=$(mktemp -d)
pids=()
cleanup() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -z "${prefix:-}" ]] || "$wine_run" --finish "$prefix" "$status" || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Ends the script with the programs' output (every WORK/*.out) and the end of the panel's log
# when it writes one in the work folder; the screen as it was goes to OUT/failed.png.
fail() {
  echo "$(basename "$0"): $*" >&2
  for f in "$work"/*.out; do echo "--- $f" >&2; cat "$f" >&2; done
  for f in "$work"/bin/*.log; do
    [[ -f "$f" ]] || continue
    echo "--- the last lines of $f" >&2
    tail -40 "$f" | tr -d '\r' >&2
  done
  if [[ -n "${DISPLAY:-}" && -n "${out:-}" ]]; then
    import -display "$DISPLAY" -window root "$out/failed.png" 2>/dev/null &&
      echo "--- the screen: $out/failed.png" >&2
  fi
  exit 1
}

# The longest any single step may take, in seconds: far more than a loaded machine needs.
step_limit=120
# Runs the command "$@" every 50 ms until it succeeds; fails after step_limit seconds.
retry_until() {
  local deadline=$((SECONDS + step_limit))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}
# Waits for a line matching $2 in file $1.
wait_for_line() { retry_until grep -q "$2" "$1" 2>/dev/null; }

# A private Xvfb display of the size WxH, for the script and for Wine's own processes of the
# prefix (its desktop among them); sets DISPLAY. -noreset: the server must not reset when a
# short-lived client (dbus-launch) leaves, or it refuses the panel that connects next.
start_display() {
  exec {display_fd}< <(Xvfb -displayfd 1 -nolock -noreset -nolisten tcp -screen 0 "$1x24" 2>/dev/null & echo "pid $!")
  read -r _ xvfb_pid <&"$display_fd"
  pids+=("$xvfb_pid")
  read -r display_number <&"$display_fd"
  export DISPLAY=":$display_number"
}
# A fresh Wine prefix at `prefix`, its wineserver kept up until the script ends.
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
# Waits for the panel's window with the whole 596 x 700 layout at 100 percent: sets `left` and
# `top`, where the layout lies on the screen, and what find_panel_window sets.
find_layout() {
  retry_until find_panel_window 596 700 || fail "no shown panel window of the layout's size on the display"
  left=$((X + (WIDTH - 596) / 2))
  top=$((Y + (HEIGHT - 700) / 2))
}

# "R G B" of a point of the layout, read off the screen, or with a third argument off the picture
# OUT/$3 of the window.
pixel_at() {
  local source=(import -display "$DISPLAY" -window root -crop "1x1+$((left + $1))+$((top + $2))")
  [[ -z "${3:-}" ]] || source=(convert "$out/$3" -crop "1x1+$1+$2")
  "${source[@]}" -depth 8 txt:- 2>/dev/null |
    sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}
# Whether the layout's point x,y shows about the colour "R G B" (each channel within 12); with a
# fourth argument "not", whether it shows something else. With picture=NAME set, the point of the
# picture OUT/NAME instead of the screen.
shows() {
  local actual expected near=1 i
  read -r -a actual <<<"$(pixel_at "$1" "$2" "${picture:-}")"
  read -r -a expected <<<"$3"
  ((${#actual[@]} == 3)) || return 1
  for i in 0 1 2; do
    if ((actual[i] - expected[i] > 12 || expected[i] - actual[i] > 12)); then near=; fi
  done
  if [[ "${4:-}" == not ]]; then [[ -z "$near" ]]; else [[ -n "$near" ]]; fi
}
# Waits until the screen shows what `shows` checks; $4 (or $5 after "not") says what it is.
wait_until_shown() {
  local what=${*: -1}
  retry_until shows "${@:1:$#-1}" || fail "the panel did not show $what at $1,$2 (it shows $(pixel_at "$1" "$2"))"
}
# Clicks at a point of the layout. Keyboard input goes to the window under the pointer (there is
# no window manager).
click_at() { xdotool mousemove $((left + $1)) $((top + $2)) click 1; }

# A picture FILE of the screen (cropped with the further `import` arguments) once two in a row
# are the same, so that a frame on its way to the server is not caught half drawn. A spinning
# ring never stands still: with moving_area="X0,Y0 X1,Y1" set, that rectangle of the picture is
# left out of the comparison.
still_shot() {
  local file=$1 previous='' current still=()
  shift
  [[ -z "${moving_area:-}" ]] || still=(-fill black -draw "rectangle $moving_area")
  for _ in $(seq 40); do
    import -display "$DISPLAY" -window root "$@" "$file"
    current=$(convert "$file" "${still[@]}" -format '%#' info:)  # a digest of the pixels alone
    [[ "$current" == "$previous" ]] && return 0
    previous=$current
    sleep 0.1
  done
}
# A still picture OUT/$1 of the layout (or with $2 "screen", of the whole screen).
shot() {
  local area=(-crop "596x700+$left+$top" +repage)
  [[ "${2:-}" != screen ]] || area=()
  still_shot "$out/$1" "${area[@]}"
}
